/*
 * Implements the D2XX-shaped calls on top of libftdi. Enumeration and open handles use separate
 * libftdi contexts, so rebuilding the device list does not disturb an open chip. Received bytes
 * pass through fill() into a buffer kept per handle; getQueueStatus() reports the size of that
 * buffer and read() takes bytes from its front. createDeviceInfoList() must run before
 * getDeviceInfoList(), and each handle from open() has to be given back to close(), which releases
 * it.
 */
#include "d2xx_ftdi.h"

#include <QElapsedTimer>
#include <QThread>

#include <ftdi.h>
#include <libusb.h>

#include <cstring>

// What a d2xx::Handle points to: allocated by open() and destroyed by close(), after which the
// handle must not be used.
struct D2xxFtdi::Device
{
    ftdi_context* ctx = nullptr;
    QByteArray ahead; // bytes received from the chip and not yet read
    quint32 readTimeout = DEFAULT_TIMEOUT_MS;
    // Set once a transfer reports that the chip has vanished and never reset; from then on the
    // handle is good for little more than reading buffered bytes and close().
    bool gone = false;
};

namespace {
constexpr int CHUNK = 4096;
}

D2xxFtdi::D2xxFtdi() = default;

D2xxFtdi::~D2xxFtdi()
{
    freeList();
}

// Can be called repeatedly, as the pointers are nulled after release. The list goes first, while
// the context it was made with still exists.
void D2xxFtdi::freeList()
{
    if (m_list)
        ftdi_list_free(&m_list);
    m_list = nullptr;
    if (m_listContext)
        ftdi_free(m_listContext);
    m_listContext = nullptr;
    m_listCount = 0;
}

d2xx::Status D2xxFtdi::statusOf(int r)
{
    // Transfers return a byte count, so positive results are successes as well as 0.
    if (r >= 0)
        return d2xx::OK;
    // libftdi passes libusb's "no device" through as -666 on reads and writes.
    if (r == -666 || r == LIBUSB_ERROR_NO_DEVICE)
        return d2xx::DEVICE_NOT_FOUND;
    return d2xx::IO_ERROR;
}

d2xx::Status D2xxFtdi::createDeviceInfoList(quint32* count)
{
    freeList();
    *count = 0;
    m_listContext = ftdi_new();
    if (!m_listContext)
        return d2xx::INSUFFICIENT_RESOURCES;
    const int n = ftdi_usb_find_all(m_listContext, &m_list, VENDOR, PRODUCT);
    if (n < 0) {
        freeList();
        return d2xx::IO_ERROR;
    }
    // The list and its context stay alive after this call because getDeviceInfoList() needs both
    // to read the strings. Finding no chip is a success with a count of 0.
    m_listCount = n;
    *count = static_cast<quint32>(n);
    return d2xx::OK;
}

d2xx::Status D2xxFtdi::getDeviceInfoList(QVector<d2xx::DeviceInfo>& nodes, quint32* count)
{
    nodes.clear();
    if (!m_listContext) {
        *count = 0;
        return d2xx::OTHER_ERROR;
    }
    quint32 i = 0;
    // *count is the caller's limit on entry: with 3 chips listed and *count at 2, two nodes are
    // returned.
    for (ftdi_device_list* d = m_list; d && i < *count; d = d->next, ++i) {
        char manufacturer[128] = {0};
        char description[128] = {0};
        char serial[128] = {0};
        d2xx::DeviceInfo node;
        if (ftdi_usb_get_strings(m_listContext, d->dev, manufacturer, sizeof manufacturer,
                                 description, sizeof description, serial, sizeof serial)
            == 0) {
            node.description = QByteArray(description);
            node.serialNumber = QByteArray(serial);
        }
        // A chip whose strings cannot be read is still added, with an empty description, so that a
        // node's position remains the index to pass to open(). The id works out as 0x04036015.
        node.id = (VENDOR << 16) | PRODUCT;
        nodes.append(node);
    }
    *count = static_cast<quint32>(nodes.size());
    return d2xx::OK;
}

// *handle is written only on success; each failure path releases what was allocated up to then.
d2xx::Status D2xxFtdi::open(int index, d2xx::Handle* handle)
{
    auto* dev = new Device;
    dev->ctx = ftdi_new();
    if (!dev->ctx) {
        delete dev;
        return d2xx::INSUFFICIENT_RESOURCES;
    }
    // Same enumeration as the list: the index-th chip of that vendor and product.
    if (ftdi_usb_open_desc_index(dev->ctx, VENDOR, PRODUCT, nullptr, nullptr,
                                 static_cast<unsigned>(index))
        < 0) {
        ftdi_free(dev->ctx);
        delete dev;
        return d2xx::DEVICE_NOT_OPENED;
    }
    dev->ctx->usb_read_timeout = static_cast<int>(DEFAULT_TIMEOUT_MS);
    dev->ctx->usb_write_timeout = static_cast<int>(DEFAULT_TIMEOUT_MS);
    *handle = dev;
    return d2xx::OK;
}

d2xx::Status D2xxFtdi::purge(d2xx::Handle handle, quint32 mask)
{
    auto* dev = static_cast<Device*>(handle);
    if (!dev || dev->gone)
        return d2xx::INVALID_HANDLE;
    int r = 0;
    if (mask & d2xx::PURGE_RX) {
        // The buffer must be emptied along with the chip's queue, or the next read() would return
        // bytes received before the purge.
        dev->ahead.clear();
        r = ftdi_tciflush(dev->ctx);
    }
    // Skipped when the receive flush failed, so that its error code is the one reported.
    if (r >= 0 && (mask & d2xx::PURGE_TX))
        r = ftdi_tcoflush(dev->ctx);
    return statusOf(r);
}

// Does not check gone, because the memory and context must be released even after the chip was
// unplugged.
d2xx::Status D2xxFtdi::close(d2xx::Handle handle)
{
    auto* dev = static_cast<Device*>(handle);
    if (!dev)
        return d2xx::INVALID_HANDLE;
    ftdi_usb_close(dev->ctx);
    ftdi_free(dev->ctx);
    delete dev;
    return d2xx::OK;
}

// Does one libftdi read of at most 4096 bytes and appends the result, keeping arrival order.
// Getting 0 bytes is a success, so callers cannot take OK as a sign of new data.
d2xx::Status D2xxFtdi::fill(Device* dev)
{
    unsigned char chunk[CHUNK];
    const int r = ftdi_read_data(dev->ctx, chunk, CHUNK);
    if (r < 0) {
        const d2xx::Status s = statusOf(r);
        if (s == d2xx::DEVICE_NOT_FOUND)
            dev->gone = true;
        return s;
    }
    dev->ahead.append(reinterpret_cast<const char*>(chunk), r);
    return d2xx::OK;
}

d2xx::Status D2xxFtdi::getQueueStatus(d2xx::Handle handle, quint32* queued)
{
    auto* dev = static_cast<Device*>(handle);
    *queued = 0;
    if (!dev)
        return d2xx::INVALID_HANDLE;
    if (dev->gone)
        return d2xx::DEVICE_NOT_FOUND;
    // Fetches before counting, since the buffer only grows when somebody reads from the chip.
    const d2xx::Status s = fill(dev);
    if (s != d2xx::OK)
        return s;
    *queued = static_cast<quint32>(dev->ahead.size());
    return d2xx::OK;
}

d2xx::Status D2xxFtdi::write(d2xx::Handle handle, const void* data, quint32 count, quint32* written)
{
    auto* dev = static_cast<Device*>(handle);
    *written = 0;
    if (!dev)
        return d2xx::INVALID_HANDLE;
    if (dev->gone)
        return d2xx::DEVICE_NOT_FOUND;
    const int r =
        ftdi_write_data(dev->ctx, static_cast<const unsigned char*>(data), static_cast<int>(count));
    if (r < 0) {
        const d2xx::Status s = statusOf(r);
        dev->gone = s == d2xx::DEVICE_NOT_FOUND;
        return s;
    }
    *written = static_cast<quint32>(r);
    return d2xx::OK;
}

// Running out of time still returns OK, so the caller must compare *got with count. Asked for 10
// bytes with 4 buffered, it keeps filling; if 12 are then held, 10 are handed out and 2 wait for
// the next call.
d2xx::Status D2xxFtdi::read(d2xx::Handle handle, void* buffer, quint32 count, quint32* got)
{
    auto* dev = static_cast<Device*>(handle);
    *got = 0;
    if (!dev)
        return d2xx::INVALID_HANDLE;
    QElapsedTimer clock;
    clock.start();
    // libftdi returns whatever has come; loop until the count or the read time-out.
    while (static_cast<quint32>(dev->ahead.size()) < count && !dev->gone
           && clock.elapsed() < static_cast<qint64>(dev->readTimeout)) {
        const d2xx::Status s = fill(dev);
        if (s != d2xx::OK)
            break;
    }
    const quint32 n = qMin<quint32>(count, static_cast<quint32>(dev->ahead.size()));
    std::memcpy(buffer, dev->ahead.constData(), n);
    dev->ahead.remove(0, static_cast<int>(n));
    *got = n;
    // Bytes buffered before the chip vanished are still delivered, and the loss is reported only
    // when they do not cover the request.
    if (dev->gone && n < count)
        return d2xx::DEVICE_NOT_FOUND;
    return d2xx::OK;
}

d2xx::Status D2xxFtdi::setTimeouts(d2xx::Handle handle, quint32 readMs, quint32 writeMs)
{
    auto* dev = static_cast<Device*>(handle);
    if (!dev || dev->gone)
        return d2xx::INVALID_HANDLE;
    // read() measures its whole wait against this value, while a single transfer is held between 1
    // and 1000 ms: 5000 gives transfers of 1000 within a wait of 5000. The lower bound matters
    // because libusb takes a time-out of 0 as unlimited.
    dev->readTimeout = readMs;
    // One libusb transfer must not outlast the read time-out either.
    dev->ctx->usb_read_timeout = static_cast<int>(qMax<quint32>(1, qMin<quint32>(readMs, 1000)));
    dev->ctx->usb_write_timeout = static_cast<int>(writeMs);
    return d2xx::OK;
}

void D2xxFtdi::sleepMs(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}
