// A whole Wi-Fi record block (header, alpha and calibration, seven packed planes) as the import
// turns it into a case's pictures; the input is repeated to the block's size. Slow: each input
// unpacks seven planes and compresses about two megabytes.
#include "fuzzsupport.h"

#include "devicerecord.h"
#include "wifi_device.h"

#include <QByteArray>

#include <cstdlib>

CHROMALYNE_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace devicerecord;
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    QByteArray block;
    block.reserve(wifi_device::RECORD_SIZE);
    if (input.isEmpty())
        block = QByteArray(wifi_device::RECORD_SIZE, '\0');
    while (block.size() < wifi_device::RECORD_SIZE)
        block.append(input.left(wifi_device::RECORD_SIZE - block.size()));
    Acquisition acq;
    if (!wifi_device::decodeRecord(block, &acq))
        std::abort();
    if (acq.matriceCalibration.size() != ALPHA_SIZE + (acq.newFormat ? CALIBRATION_SIZE : 0))
        std::abort();
    // The pictures are whole planes, compressed.
    if (qUncompress(acq.photoDent).size() != UNPACKED_PLANE
        || qUncompress(acq.carteDent).size() != INTERLEAVED)
        std::abort();
    // A block of another size is refused.
    Acquisition none;
    if (wifi_device::decodeRecord(block.left(wifi_device::RECORD_SIZE - 1), &none))
        std::abort();
    return 0;
}
