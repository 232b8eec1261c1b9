// The record lists of both device links: the USB list (clock, users, 40 entries) and the
// Wi-Fi list block (40 entries, users at 4800). The first byte picks the link; the rest is
// the list, cut or padded with zeros to its size as the link's own reader does.
#include "fuzzsupport.h"

#include "devicerecord.h"
#include "usb_device.h"
#include "wifi_device.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdlib>

CHROMALYNE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool usb = (data[0] & 1) == 0;
    QByteArray list(reinterpret_cast<const char*>(data + 1), int(size - 1));
    const int wanted = usb ? usb_device::LIST_SIZE : wifi_device::LIST_SIZE;
    list = list.left(wanted);
    // A short list is what a cut transfer leaves: both readers must refuse it.
    const bool whole = list.size() == wanted;
    if (!whole && (data[0] & 2) == 0)
        list.append(QByteArray(wanted - list.size(), '\0'));

    QString users[4];
    devicerecord::ListEntry entries[devicerecord::LIST_SLOTS];
    const QVector<int> order = usb ? usb_device::decodeRecordList(list, users, entries)
                                   : wifi_device::decodeRecordList(list, users, entries);
    if (list.size() < wanted) {
        if (!order.isEmpty())
            std::abort();
        return 0;
    }
    // The order names each occupied slot once, and nothing else.
    bool seen[devicerecord::LIST_SLOTS] = {};
    for (const int k : order) {
        if (k < 0 || k >= devicerecord::LIST_SLOTS || seen[k] || entries[k].kind == 255)
            std::abort();
        seen[k] = true;
    }
    for (int k = 0; k < devicerecord::LIST_SLOTS; ++k) {
        if (!seen[k] && entries[k].kind != 255)
            std::abort();
        if (entries[k].patient.size() > devicerecord::TEXT_FIELD
            || entries[k].user.size() > devicerecord::TEXT_FIELD)
            std::abort();
        // What the tiles show of an entry.
        (void)devicerecord::acquisitionTime(entries[k].time)
            .toLocalTime()
            .toString(QStringLiteral("yyyy.MM.dd hh:mm"));
    }
    for (const QString& u : users) {
        if (u.size() > devicerecord::TEXT_FIELD)
            std::abort();
    }
    return 0;
}
