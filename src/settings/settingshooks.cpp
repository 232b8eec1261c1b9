#include "settingshooks.h"

#include <viewer_device.h>

#include <QDebug>

namespace SettingsHooks {

std::function<int(societe*)> setSocieteAddress;

int societeAddress(societe* company)
{
    if (!setSocieteAddress) {
        qWarning() << "Settings : the company address dialog is not available";
        return 0;
    }
    return setSocieteAddress(company);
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
    picker.offeredGuides = r.guides;
    picker.exec();
}

} // namespace SettingsHooks
