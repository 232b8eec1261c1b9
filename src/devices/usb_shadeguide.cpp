/*
 * Builds the frame that gives a device its shade guide, and sends it. The layout is fixed: a
 * format byte, 29 slots of six 16-bit values, the guide name, the shade count, 29 five-byte shade
 * names and a closing zero, so 1 + 348 + 25 + 1 + 145 + 1 = 521 bytes.
 */
#include "usb_device.h"

#include "shade_guide.h"

namespace {
constexpr int VALUE_SLOTS = 29;
constexpr int GUIDE_NAME = 25;
constexpr int SHADE_NAME = 4;
constexpr unsigned char NEW_FRAME = 0xE7;
constexpr unsigned char OLD_FRAME = 0xFB;
} // namespace

QByteArray usb_device::shadeGuideFrame(const shade_guide& guide, bool isNew)
{
    QByteArray frame;
    frame.reserve(FRAME_SIZE);
    frame.append(static_cast<char>(isNew ? NEW_FRAME : OLD_FRAME));
    // Old-format devices expect three filler slots ahead of this guide's shades.
    const int lead = (!isNew && guide.name == QLatin1String("Vita classical")) ? 3 : 0;
    // With three fillers, 26 slots remain and the total stays 29; 16 shades are then announced as
    // 19.
    frame.append(QByteArray(lead * 12, '\x01'));
    const int available = qMin(guide.nbShades, guide.loadedShades.size());
    for (int s = 0; s < VALUE_SLOTS - lead; ++s) {
        if (s < available) {
            const shade_entry& e = guide.loadedShades.at(s);
            const qint32* values = isNew ? e.rawChannels : e.channels;
            for (int k = 0; k < 6; ++k) {
                // Sent high byte first: 300 goes out as 0x01 0x2C, -1 as 0xFF 0xFF.
                const quint16 v = static_cast<quint16>(values[k] & 0xFFFF);
                frame.append(static_cast<char>(v >> 8));
                frame.append(static_cast<char>(v & 0xFF));
            }
        } else {
            frame.append(QByteArray(12, '\0'));
        }
    }
    const QByteArray name = guide.name.toLatin1().left(GUIDE_NAME);
    frame.append(name);
    frame.append(QByteArray(GUIDE_NAME - name.size(), '\0'));
    frame.append(static_cast<char>(static_cast<unsigned char>(guide.nbShades + lead)));
    frame.append(QByteArray(lead * 5, '\0'));
    for (int s = 0; s < VALUE_SLOTS - lead; ++s) {
        QByteArray slot(5, '\0');
        if (s < available) {
            // Cut to 4 characters, so the fifth byte of the slot stays zero.
            const QByteArray shadeName = guide.loadedShades.at(s).name.toLatin1().left(SHADE_NAME);
            slot.replace(0, shadeName.size(), shadeName);
        }
        frame.append(slot);
    }
    frame.append('\0');
    return frame;
}

// Returns the result of tx_data; no reply is read here.
bool usb_device::shadeGuideChange(shade_guide guide, bool isNew)
{
    const QByteArray frame = shadeGuideFrame(guide, isNew);
    return tx_data(reinterpret_cast<const unsigned char*>(frame.constData()),
                   static_cast<unsigned short>(frame.size()));
}
