// The USB device's answer to the name query (25 bytes, fewer when it stops early), shown on
// the device's tile.
#include "fuzzsupport.h"

#include "usb_device.h"
#include "viewer_device.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

CHROMALYNE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char*>(data), int(size));
    const QString name = viewer_device::usbTileName(answer);
    if (name.isEmpty() || name.size() > usb_device::NAME_LENGTH + 20)
        std::abort();
    // Either the fallback, or the answer's own characters: "0" to "z" and blanks, at most 25.
    if (name != viewer_device::tr("Chromalyne™ USB")) {
        if (name.size() > usb_device::NAME_LENGTH)
            std::abort();
        for (const QChar c : name)
            if (c != QLatin1Char(' ') && (c < QLatin1Char('0') || c > QLatin1Char('z')))
                std::abort();
    }
    return 0;
}
