// The USB device's answer to the version query (up to 50 bytes): the firmware version text and
// the build date the settings read at its end to decide whether the serial number is shown.
#include "fuzzsupport.h"

#include "parametresdialog.h"
#include "usb_device.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

CHROMALYNE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char*>(data), int(size));
    const QString version = usb_device::versionText(reply.left(usb_device::VERSION_REPLY));
    // Always the 31 characters, each one byte of the answer (or 0 where none arrived).
    if (version.size() != 31)
        std::abort();
    for (int i = 0; i < version.size(); ++i)
        if (version.at(i).unicode() != (i < reply.size() ? quint8(reply.at(i)) : 0))
            std::abort();
    (void)ParametresDialog::firmwareShowsSerial(version);
    // Whatever the device sends, a text of any length reads without fault.
    (void)ParametresDialog::firmwareShowsSerial(
        QString::fromLatin1(reply.constData(), reply.size()));
    return 0;
}
