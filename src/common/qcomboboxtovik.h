#pragma once

#include <QComboBox>

// Combo box whose disabled state has the dialogs' dark background, also once it is editable.
class QComboBoxTovik : public QComboBox
{
public:
    explicit QComboBoxTovik(QWidget* parent = nullptr);

    static const char* const STYLE_SHEET;

    // Hides QComboBox::setEditable: call it through a QComboBoxTovik.
    void setEditable(bool editable);
};
