// One measurement record of either link. The first byte picks what is read:
//  - bit 0 clear: the fields of a USB record as the link fetches them (time, patient, second
//    text, one byte, tooth, format, alpha, calibration) and one packed plane from the rest;
//  - bit 0 set: the header of a Wi-Fi record block and one packed plane.
// The whole record, pictures built, has a target of its own (fuzz_wifirecord): it is slow.
// The 11-bit unpacker is checked against a repacking of its samples.
#include "fuzzsupport.h"

#include "devicerecord.h"
#include "usb_device.h"
#include "wifi_device.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <vector>

CHROMALYNE_FUZZ_INIT

namespace {

using namespace devicerecord;

// The first `groups` groups of 8 samples packed again (11 bits each, MSB first).
std::vector<unsigned char> repack(const unsigned char* unpacked, int groups)
{
    std::vector<unsigned char> out(static_cast<size_t>(groups) * 11, 0);
    size_t bit = 0;
    for (int s = 0; s < groups * 8; ++s) {
        const unsigned v = unpacked[2 * s] | (unpacked[2 * s + 1] << 8);
        if (v >= 2048)
            std::abort();
        for (int b = 10; b >= 0; --b, ++bit) {
            if (v & (1u << b))
                out[bit / 8] |= static_cast<unsigned char>(0x80 >> (bit % 8));
        }
    }
    return out;
}

void checkUnpacker(const QByteArray& bytes)
{
    QByteArray packed = bytes.left(PACKED_PLANE);
    packed.append(QByteArray(PACKED_PLANE - packed.size(), '\0'));
    const QByteArray a = wifi_device::uncompressData(packed.constData());
    std::vector<unsigned char> b(UNPACKED_PLANE);
    usb_device::uncompressData(reinterpret_cast<unsigned char*>(packed.data()), b.data());
    if (a.size() != UNPACKED_PLANE || std::memcmp(a.constData(), b.data(), b.size()) != 0)
        std::abort();
    // The samples of the input pack back to it; the zeros after it unpack to zeros.
    const int groups = (qMin(bytes.size(), PACKED_PLANE) + 10) / 11;
    if (repack(b.data(), groups)
        != std::vector<unsigned char>(packed.begin(), packed.begin() + groups * 11))
        std::abort();
    for (size_t i = static_cast<size_t>(groups) * 16; i < b.size(); ++i) {
        if (b[i] != 0)
            std::abort();
    }
}

void checkText(const char* field)
{
    const QString t = textField(field);
    if (t.size() > TEXT_FIELD || t.contains(QChar(0)))
        std::abort();
    (void)toothNumber(t);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned mode = data[0];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), int(size - 1));

    if ((mode & 1) == 0) {
        // Fields in fetch order; a short input leaves the rest zero as the cleared buffers do.
        constexpr int HEADER = TIME_FIELD + 3 * TEXT_FIELD + 2 + ALPHA_SIZE + CALIBRATION_SIZE;
        QByteArray h = input.left(HEADER);
        h.append(QByteArray(HEADER - h.size(), '\0'));
        const char* p = h.constData();
        (void)acquisitionTime(reinterpret_cast<const unsigned char*>(p));
        checkText(p + TIME_FIELD);
        checkText(p + TIME_FIELD + TEXT_FIELD);
        checkText(p + TIME_FIELD + 2 * TEXT_FIELD + 1);
        checkUnpacker(input.mid(HEADER));
        return 0;
    }
    QByteArray h = input.left(500);
    h.append(QByteArray(500 - h.size(), '\0'));
    checkText(h.constData());
    checkText(h.constData() + 51);
    (void)acquisitionTime(reinterpret_cast<const unsigned char*>(h.constData() + 79),
                          Qt::LocalTime);
    checkUnpacker(input.mid(500));
    return 0;
}
