/*
 * Covers the device side of the dialog: it fills the firmware line over USB and opens the device
 * picker in two modes. Both modes pass the same user and company ids and differ in the delete and
 * USB-only flags.
 */
#include "parametresdialog.h"

#include "parametresdialog_form.h"
#include "settingshooks.h"

#include <image.h>
#include <societe.h>
#include <usb_device.h>
#include <utilisateur.h>

#include <memory>

bool ParametresDialog::firmwareShowsSerial(const QString& version)
{
    // The firmware's build date ends its version: year "_" month in the last eight characters.
    const QStringList parts = version.right(8).split(QLatin1Char('_'), Qt::KeepEmptyParts);
    // An empty version splits into a single part and ends here.
    if (parts.size() < 2)
        return false;
    const int year = parts.at(0).toInt();
    const int month = parts.at(1).toInt();
    // An end of "2018_3_1" gives 2018 and 3, so true; "2018_2_9" gives false. Parts that are not
    // numbers read as 0.
    return year > 2018 || (year == 2018 && month > 2);
}

void ParametresDialog::fillFirmwareLine()
{
    ui->labelVersionEmbarque->clear();
    if (!m_usb)
        return;
    const QString version = m_usb->getVersionMachine();
    QString serial;
    if (firmwareShowsSerial(version))
        serial = QStringLiteral(" - ") + m_usb->readSerialNumber();
    bool read = false;
    // Starts at a value other than 0, the only answer that lets the line be shown.
    unsigned char screen = 0xFF;
    if (m_usb->open()) {
        const unsigned char command = '1';
        if (m_usb->tx_data(&command, 1))
            read = m_usb->grab_1_octet(&screen);
        // Closed only after a successful open, whether or not the exchange worked.
        m_usb->close();
    }
    if (read && screen == 0 && !version.isEmpty())
        ui->labelVersionEmbarque->setText(tr("Version logiciel machine : ") + version + serial);
}

void ParametresDialog::on_supbutmemoireAppareil_clicked()
{
    SettingsHooks::DevicePickerRequest r;
    r.usb = m_usb;
    r.wifi = m_wifi;
    r.idFiche = 0;
    r.idUser = uint(m_user->idUtilisateur);
    r.idCloudSociete = m_company->idCloud;
    r.nomSociete = m_company->nom;
    r.idCloudUser = m_user->idCloud;
    r.deleteMode = true;
    r.usbOnly = false;
    SettingsHooks::devicePicker(r);
}

void ParametresDialog::changeTeintier()
{
    SettingsHooks::DevicePickerRequest r;
    r.usb = m_usb;
    r.wifi = m_wifi;
    r.idFiche = 0;
    r.idUser = uint(m_user->idUtilisateur);
    r.idCloudSociete = m_company->idCloud;
    r.nomSociete = m_company->nom;
    r.idCloudUser = m_user->idCloud;
    r.deleteMode = false;
    r.usbOnly = true;
    {
        // The object lives only within this block; its guides are loaded, then assigned to the
        // request before the picker opens.
        const auto analysis = std::make_unique<image>();
        analysis->chargementTeintes(true);
        r.guides = analysis->teintiers;
    }
    SettingsHooks::devicePicker(r);
}
