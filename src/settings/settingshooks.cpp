#include "settingshooks.h"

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

void devicePicker(const DevicePickerRequest& request)
{
    if (!runDevicePicker) {
        qWarning() << "Settings : the device picker is not available";
        return;
    }
    runDevicePicker(request);
}

} // namespace SettingsHooks
