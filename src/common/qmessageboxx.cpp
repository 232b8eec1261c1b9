/*
 * Gives each message box its icon, style and window buttons in the constructor, before the caller
 * adds any content.
 */
#include "qmessageboxx.h"

#include <QIcon>

const char* const qmessageboxx::STYLE_SHEET =
    "QWidget {background: rgb(93,93,93);color: white;}"
    "QLineEdit, QTextEdit, QComboBox {background: white;color: black;}"
    "QPushButton:!hover{ border:none; }"
    "QPushButton {padding-top: 5px; padding-bottom: 5px; padding-left: 10px; padding-right: 10px;}"
    "QPushButton:hover{padding:2px 2px 2px 2px;}";

const char* const qmessageboxx::WINDOW_ICON =
    ":/Icon/icon/LOGO CHROMALYNE SOFT version b blanche.png";

qmessageboxx::qmessageboxx() : QMessageBox()
{
    setWindowIcon(QIcon(QString::fromUtf8(WINDOW_ICON)));
    setStyleSheet(QString::fromLatin1(STYLE_SHEET));
    // setWindowFlags() replaces the whole set, so the box becomes a plain window with these three
    // buttons. It also hides a widget already on screen, so it belongs before exec().
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
}
