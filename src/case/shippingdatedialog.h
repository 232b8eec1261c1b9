#pragma once

#include <QDate>
#include <QDialog>

class qCalendarTovik;
class QCheckBox;
class QLabel;
class QPushButton;

// The laboratory's confirmation before shipping an order, with the optional shipping date.
class ShippingDateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ShippingDateDialog(QWidget* parent = nullptr);

    // The chosen date, or a null date when the user left the date out.
    QDate shippingDate() const;

    qCalendarTovik* calendar = nullptr;
    QCheckBox* dateBox = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* validateButton = nullptr;

private:
    QLabel* m_label = nullptr;
};
