#include "parametresdialog.h"

#include "parametresdialog_form.h"

#include <QDebug>

// The device tab reaches the device links and the device picker of the devices area.
void ParametresDialog::fillFirmwareLine()
{
    ui->labelVersionEmbarque->clear();
}

void ParametresDialog::on_supbutmemoireAppareil_clicked()
{
    qWarning() << "ParametresDialog : device picker not available";
}

void ParametresDialog::changeTeintier()
{
    qWarning() << "ParametresDialog : device picker not available";
}
