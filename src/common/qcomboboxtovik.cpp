#include "qcomboboxtovik.h"

const char* const QComboBoxTovik::STYLE_SHEET =
    "QComboBox:disabled {background-color: rgb(93,93,93);}";

QComboBoxTovik::QComboBoxTovik(QWidget* parent) : QComboBox(parent)
{
    setStyleSheet(QString::fromLatin1(STYLE_SHEET));
}

void QComboBoxTovik::setEditable(bool editable)
{
    QComboBox::setEditable(editable);
    // The line edit the box has just created picks the style up only when it is set again.
    if (editable)
        setStyleSheet(QString::fromLatin1(STYLE_SHEET));
}
