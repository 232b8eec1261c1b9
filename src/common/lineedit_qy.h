#pragma once

#include <QLineEdit>

// Line edit with a white field and the dark context menu, which reports gaining and losing
// the keyboard focus.
class lineEdit_QY : public QLineEdit
{
    Q_OBJECT
public:
    explicit lineEdit_QY(QWidget* parent = nullptr);

    static const char* const STYLE_SHEET;

signals:
    void focussed(bool hasFocus);
    void focussOn(bool on);
    void focussOff(bool off);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
