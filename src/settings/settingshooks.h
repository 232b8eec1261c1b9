#pragma once

#include <shade_guide.h>

#include <QString>
#include <QVector>

#include <functional>

class societe;
class usb_device;
class wifi_device;

// Dialogs of sibling areas that the settings and first-start dialogs open: the lab directory's
// address dialog and the devices area's picker. A function set here takes the dialog's place
// (tests).
namespace SettingsHooks {

// The company address dialog of the lab directory (TovikGUI_Tools::setSocieteAddress): runs
// modally, stores the confirmed address in the company object and its rows, and returns 1 when
// an address was confirmed.
extern std::function<int(societe*)> setSocieteAddress;
int societeAddress(societe* company);

// What the device picker is opened with: the links, the case (0: none), the user and company,
// the delete flag, the USB-only flag and the shade guides (a non-empty list: shade-guide mode).
struct DevicePickerRequest
{
    usb_device* usb = nullptr;
    wifi_device* wifi = nullptr;
    uint idFiche = 0;
    uint idUser = 0;
    uint idCloudSociete = 0;
    QString nomSociete;
    uint idCloudUser = 0;
    bool deleteMode = false;
    bool usbOnly = false;
    QVector<shade_guide> guides;
};

// Opens the device picker of the devices area modally (viewer_device) with the request; a
// function set here takes its place (tests).
extern std::function<void(const DevicePickerRequest&)> runDevicePicker;
void devicePicker(const DevicePickerRequest& request);

} // namespace SettingsHooks
