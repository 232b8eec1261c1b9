#pragma once

#include <QMessageBox>

// The program's message box: the plain message box with the dark look, the program's window
// icon and the usual window buttons. Callers set title, text and buttons and run exec().
class qmessageboxx : public QMessageBox
{
    Q_OBJECT
public:
    qmessageboxx();

    // The style sheet every message box carries.
    static const char* const STYLE_SHEET;
    static const char* const WINDOW_ICON;
};
