#include "lineedit_qy.h"

const char* const lineEdit_QY::STYLE_SHEET =
    "QLineEdit{background: white; color: black;}"
    "QMenu {background-color: rgb(93,93,93); color: white; border: 1px outset black}"
    "QMenu::item {background-color: rgb(93,93,93); color: white;}"
    "QMenu::item:selected {background-color: rgb(100,100,100); color: white;}"
    "QMenu::item:disabled {background-color: rgb(93,93,93); color: lightgray;}";

lineEdit_QY::lineEdit_QY(QWidget* parent) : QLineEdit(parent)
{
    setStyleSheet(QString::fromLatin1(STYLE_SHEET));
}

void lineEdit_QY::focusInEvent(QFocusEvent* event)
{
    // Listeners see the field as the base class left it (e.g. text selected on a tab focus).
    QLineEdit::focusInEvent(event);
    emit focussed(true);
    emit focussOn(true);
}

void lineEdit_QY::focusOutEvent(QFocusEvent* event)
{
    // Listeners see the field before the base class deselects it.
    emit focussed(false);
    emit focussOff(false);
    QLineEdit::focusOutEvent(event);
}
