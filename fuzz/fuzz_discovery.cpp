// An answer datagram to the Wi-Fi discovery.
#include "fuzzsupport.h"

#include "wifi_device.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

CHROMALYNE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QString payload;
    const wifi_device::Answer a = wifi_device::discoveryAnswer(bytes, &payload);
    if (a == wifi_device::Answer::Device) {
        // The device string ends at the first zero byte and comes from the datagram alone.
        if (payload.contains(QChar(0)) || payload.size() > bytes.size())
            std::abort();
        (void)wifi_device::deviceIdentifier(payload);
    } else if (!payload.isEmpty()) {
        std::abort();
    }
    return 0;
}
