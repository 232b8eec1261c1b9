/*
 * Opens the address dialog and the device picker, or calls the replacement held in a global
 * std::function when one is set. An empty std::function tests false, so the real dialog is the
 * default.
 */
#include "settingshooks.h"

#include <tovikgui_tools.h>
#include <viewer_device.h>

#include <QDebug>

namespace SettingsHooks {

std::function<int(societe*)> setSocieteAddress;

int societeAddress(societe* company)
{
    if (setSocieteAddress)
        return setSocieteAddress(company);
    return TovikGUI_Tools::setSocieteAddress(company);
}

std::function<void(const DevicePickerRequest&)> runDevicePicker;

void devicePicker(const DevicePickerRequest& r)
{
    if (runDevicePicker) {
        runDevicePicker(r);
        return;
    }
    viewer_device picker(r.usb, r.wifi, r.idFiche, r.idUser, r.idCloudSociete, r.nomSociete,
                         r.idCloudUser, r.deleteMode, r.usbOnly);
    // Must be set before exec(), which blocks until the picker closes.
    picker.offeredGuides = r.guides;
    picker.exec();
}

} // namespace SettingsHooks
