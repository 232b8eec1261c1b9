#pragma once

#include "d2xx.h"

struct ftdi_context;
struct ftdi_device_list;

// The D2XX-shaped calls over libftdi1, for the FT-X chips (0x0403:0x6015) of the device.
// libftdi's reads return what has arrived; a read-ahead buffer per handle stands in for the
// driver's receive queue, so that the queue status and reads of exactly n bytes (until n or
// the read time-out) behave as the link expects. A device that went away ("no device" from
// libusb) gives a non-zero status.
class D2xxFtdi : public d2xx::Backend
{
public:
    static constexpr int VENDOR = 0x0403;
    static constexpr int PRODUCT = 0x6015;
    static constexpr quint32 DEFAULT_TIMEOUT_MS = 2000;

    D2xxFtdi();
    ~D2xxFtdi() override;

    d2xx::Status createDeviceInfoList(quint32* count) override;
    d2xx::Status getDeviceInfoList(QVector<d2xx::DeviceInfo>& nodes, quint32* count) override;
    d2xx::Status open(int index, d2xx::Handle* handle) override;
    d2xx::Status purge(d2xx::Handle handle, quint32 mask) override;
    d2xx::Status close(d2xx::Handle handle) override;
    d2xx::Status getQueueStatus(d2xx::Handle handle, quint32* queued) override;
    d2xx::Status write(d2xx::Handle handle, const void* data, quint32 count,
                       quint32* written) override;
    d2xx::Status read(d2xx::Handle handle, void* buffer, quint32 count, quint32* got) override;
    d2xx::Status setTimeouts(d2xx::Handle handle, quint32 readMs, quint32 writeMs) override;
    void sleepMs(int ms) override;

private:
    struct Device;
    static d2xx::Status statusOf(int ftdiResult);
    d2xx::Status fill(Device* dev);
    void freeList();

    ftdi_context* m_listContext = nullptr;
    ftdi_device_list* m_list = nullptr;
    int m_listCount = 0;
};
