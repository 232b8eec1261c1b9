/*
 * Builds the confirmation shown before an order is finalised, with a calendar and a box that makes
 * the date optional. The buttons only set the dialog's result; the caller reads the date
 * separately through shippingDate, while the dialog still exists.
 */
#include "shippingdatedialog.h"

#include "qcalendartovik.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ShippingDateDialog::ShippingDateDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ShippingDateDialog"));
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("Validation de la commande"));
    setStyleSheet(QStringLiteral("QWidget{background: rgb(93,93,93);color: "
                                 "white;}QPushButton:focus:!hover{ border:none; }"));

    auto* layout = new QVBoxLayout(this);
    m_label =
        new QLabel(tr("Vous êtes sur le point de finaliser la fiche, elle sera alors archivée.")
                       + QLatin1Char('\n')
                       + tr("Vous pouvez renseigner la date d'envoi de la prothèse réalisée."),
                   this);
    m_label->setObjectName(QStringLiteral("labShipping"));
    layout->addWidget(m_label);

    // Read once, so that the limits and the selection rest on the same day even around midnight.
    // On 15 May the calendar runs from 15 April to 1 December.
    const QDate today = QDate::currentDate();
    calendar = new qCalendarTovik(this);
    calendar->setObjectName(QStringLiteral("calShipping"));
    calendar->setMinimumDate(today.addDays(-30));
    calendar->setMaximumDate(today.addDays(200));
    calendar->setSelectedDate(today);
    layout->addWidget(calendar);

    dateBox = new QCheckBox(tr("Renseigner une date d'envoi"), this);
    dateBox->setObjectName(QStringLiteral("boxShippingDate"));
    // Ticked to match the calendar, which starts visible; the handler below is not connected yet
    // and does not run for this.
    dateBox->setChecked(true);
    layout->addWidget(dateBox);

    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    cancelButton = new QPushButton(tr("Annuler"), row);
    cancelButton->setObjectName(QStringLiteral("butShippingCancel"));
    validateButton = new QPushButton(tr("Valider"), row);
    validateButton->setObjectName(QStringLiteral("butShippingValidate"));
    rowLayout->addWidget(cancelButton);
    rowLayout->addWidget(validateButton);
    layout->addWidget(row);

    QObject::connect(validateButton, &QPushButton::clicked, this, &QDialog::accept);
    QObject::connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Hides the calendar without touching its selection, so ticking the box again brings the same
    // date back. adjustSize then fits the window to what remains visible.
    QObject::connect(dateBox, &QCheckBox::toggled, this, [this](bool on) {
        calendar->setVisible(on);
        adjustSize();
    });
}

// The result does not depend on which button closed the dialog, so the caller must check for
// acceptance itself.
QDate ShippingDateDialog::shippingDate() const
{
    return dateBox->isChecked() ? calendar->selectedDate() : QDate();
}
