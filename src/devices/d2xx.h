#pragma once

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

// The calls the USB link makes on an FTDI chip, shaped like the vendor's D2XX library: every
// call returns a status (0 = success) and fills its out-parameters. The program runs over
// libftdi1 (D2xxFtdi); the tests run over a simulated device (tools/device-sim).
namespace d2xx {

using Handle = void*;

// Status meanings of D2XX.
enum Status : quint32 {
    OK = 0,
    INVALID_HANDLE = 1,
    DEVICE_NOT_FOUND = 2,
    DEVICE_NOT_OPENED = 3,
    IO_ERROR = 4,
    INSUFFICIENT_RESOURCES = 5,
    INVALID_PARAMETER = 6,
    OTHER_ERROR = 18,
};

// Purge masks.
constexpr quint32 PURGE_RX = 1;
constexpr quint32 PURGE_TX = 2;

// One node of the device list; the link reads only the description.
struct DeviceInfo
{
    quint32 flags = 0;
    quint32 type = 0;
    quint32 id = 0;
    quint32 location = 0;
    QByteArray serialNumber;
    QByteArray description;
    Handle handle = nullptr;
};

class Backend
{
public:
    virtual ~Backend() = default;

    virtual Status createDeviceInfoList(quint32* count) = 0;
    // Fills `nodes` with at most *count nodes and sets *count to their number.
    virtual Status getDeviceInfoList(QVector<DeviceInfo>& nodes, quint32* count) = 0;
    virtual Status open(int index, Handle* handle) = 0;
    virtual Status purge(Handle handle, quint32 mask) = 0;
    virtual Status close(Handle handle) = 0;
    virtual Status getQueueStatus(Handle handle, quint32* queued) = 0;
    virtual Status write(Handle handle, const void* data, quint32 count, quint32* written) = 0;
    // Blocks until `count` bytes arrived or the read time-out passed.
    virtual Status read(Handle handle, void* buffer, quint32 count, quint32* got) = 0;
    virtual Status setTimeouts(Handle handle, quint32 readMs, quint32 writeMs) = 0;

    // The fixed waits of the protocol (the device needs time to prepare a reply). A simulated
    // device lets its own clock run instead of sleeping.
    virtual void sleepMs(int ms) = 0;
};

} // namespace d2xx
