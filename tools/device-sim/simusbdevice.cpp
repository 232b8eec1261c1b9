/*
 * Plays the device's end of the D2XX calls in memory. write() logs the bytes, has reply() build
 * the answer from the record slots, and puts it in m_queue, from which read() takes it. The handle
 * passed in is ignored: isOpen and m_openIndex describe one shared connection, so a second open()
 * replaces the first. Reads and writes need a successful open(), and fail once unplugged is set,
 * which open() and close() leave as it is. Fault fields are consulted during each command, so they
 * can be changed between writes.
 */
#include "simusbdevice.h"

#include <cstring>

namespace {
constexpr quint32 DEFAULT_READ_TIMEOUT = 5000;
}

SimUsbDevice::SimUsbDevice() : records(40) {}

// n must lie between 1 and the number of slots; slot n is element n - 1.
void SimUsbDevice::setRecord(int n, const SimRecord& record)
{
    records[n - 1] = record;
}

QByteArray SimUsbDevice::transcriptBytes() const
{
    QByteArray all;
    for (const QByteArray& w : writes)
        all += w;
    return all;
}

// Takes the first byte of each write, so the five clock values that follow a 'C' show up here too,
// as if they were commands.
QByteArray SimUsbDevice::commandBytes() const
{
    QByteArray c;
    for (const QByteArray& w : writes)
        if (!w.isEmpty())
            c += w.at(0);
    return c;
}

// 5 clock bytes + 4 users of 25 + 40 entries of 108 = 4425 bytes. Empty slots still send a full
// entry, which keeps later ones at fixed offsets.
QByteArray SimUsbDevice::recordList() const
{
    QByteArray list;
    for (unsigned char c : clock)
        list.append(static_cast<char>(c));
    for (const QString& u : users)
        list += SimRecord::textField(u);
    for (const SimRecord& r : records)
        list += r.listEntry();
    return list;
}

const SimRecord* SimUsbDevice::record(unsigned char n) const
{
    if (n < 1 || n > records.size() || records[n - 1].isEmpty())
        return nullptr;
    return &records[n - 1];
}

d2xx::Status SimUsbDevice::createDeviceInfoList(quint32* count)
{
    *count = unplugged ? 0 : static_cast<quint32>(descriptions.size());
    return d2xx::OK;
}

d2xx::Status SimUsbDevice::getDeviceInfoList(QVector<d2xx::DeviceInfo>& nodes, quint32* count)
{
    nodes.clear();
    if (!unplugged) {
        for (const QByteArray& d : descriptions) {
            d2xx::DeviceInfo node;
            node.description = d;
            node.serialNumber = serial;
            nodes.append(node);
        }
    }
    *count = static_cast<quint32>(nodes.size());
    return d2xx::OK;
}

d2xx::Status SimUsbDevice::open(int index, d2xx::Handle* handle)
{
    if (unplugged || index < 0 || index >= descriptions.size())
        return d2xx::DEVICE_NOT_FOUND;
    if (openFails)
        return d2xx::DEVICE_NOT_OPENED;
    ++opens;
    isOpen = true;
    m_openIndex = index;
    // Timeouts don't survive a reopening: the default applies until setTimeouts() is called again.
    m_readTimeout = 0;
    m_clockBytesExpected = 0;
    *handle = reinterpret_cast<d2xx::Handle>(static_cast<quintptr>(index + 1));
    return d2xx::OK;
}

d2xx::Status SimUsbDevice::purge(d2xx::Handle, quint32 mask)
{
    if (unplugged)
        return d2xx::DEVICE_NOT_FOUND;
    // m_late is left alone, so a delayed reply still turns up after a purge, with the next
    // command.
    if (mask & d2xx::PURGE_RX)
        m_queue.clear();
    return d2xx::OK;
}

d2xx::Status SimUsbDevice::close(d2xx::Handle)
{
    ++closes;
    isOpen = false;
    m_queue.clear();
    m_late.clear();
    return d2xx::OK;
}

d2xx::Status SimUsbDevice::getQueueStatus(d2xx::Handle, quint32* queued)
{
    *queued = 0;
    if (unplugged || !isOpen)
        return d2xx::DEVICE_NOT_FOUND;
    *queued = static_cast<quint32>(m_queue.size());
    return d2xx::OK;
}

d2xx::Status SimUsbDevice::write(d2xx::Handle, const void* data, quint32 count, quint32* written)
{
    *written = 0;
    const QByteArray bytes(static_cast<const char*>(data), static_cast<int>(count));
    int seen = 0;
    // Clock values are data and are not counted as commands. Counts run on across close() and
    // open(), and the unplugging happens before the write is logged, so the fatal command is
    // absent from the transcript.
    if (!bytes.isEmpty() && m_clockBytesExpected == 0) {
        const unsigned char command = static_cast<unsigned char>(bytes.at(0));
        seen = ++m_seen[command];
        if (unplugBeforeCommand != 0 && command == unplugBeforeCommand && seen == unplugOccurrence)
            unplugged = true;
    }
    if (unplugged || !isOpen)
        return d2xx::DEVICE_NOT_FOUND;
    writes.append(bytes);
    *written = count;
    if (m_openIndex != deviceIndex || bytes.isEmpty())
        return d2xx::OK;
    // After 'C' the clock arrives as five writes, one value each: with 5 still expected the byte
    // goes to clock[0], with 1 to clock[4].
    if (m_clockBytesExpected > 0) {
        clock[5 - m_clockBytesExpected] = static_cast<unsigned char>(bytes.at(0));
        --m_clockBytesExpected;
        return d2xx::OK;
    }
    const unsigned char command = static_cast<unsigned char>(bytes.at(0));
    const unsigned char n = bytes.size() > 1 ? static_cast<unsigned char>(bytes.at(1)) : 0;
    // The command takes effect here even if its answer is then suppressed: a silent device still
    // deletes records.
    QByteArray answer = reply(command, n, bytes);
    if (silent || noReply.contains(command))
        answer.clear();
    // Cutting comes before doubling: a 25-byte reply shortened to 10 and sent twice queues 20
    // bytes.
    if (shortReply.contains(command))
        answer = answer.left(shortReply.value(command));
    if (twiceReply.contains(command))
        answer += answer;
    m_queue += m_late;
    m_late.clear();
    if (lateReply.contains(command) || lateReplyAt.value(command).contains(seen))
        m_late = answer;
    else
        m_queue += answer;
    if (onWrite)
        onWrite(bytes);
    return d2xx::OK;
}

QByteArray SimUsbDevice::reply(unsigned char command, unsigned char n, const QByteArray& data)
{
    // Deletion ignores the substitution and acts on the slot actually named.
    const unsigned char served =
        command != '?' ? static_cast<unsigned char>(servedAs.value(n, n)) : n;
    const SimRecord* r = record(served);
    // Stands in for a missing or empty slot, so that field and plane commands still answer at full
    // length, with zeros for text and samples.
    static const SimRecord none;
    const SimRecord& rec = r ? *r : none;
    auto plane = [&](int p) {
        return rec.planes[p].size() == SimRecord::SAMPLES ? rec.packedPlane(p)
                                                          : QByteArray(SimRecord::PACKED, '\0');
    };
    switch (command) {
    case '1':
        return QByteArray(1, onHomeScreen ? '\0' : '\1');
    case '2':
        return recordList();
    case 'C':
        m_clockBytesExpected = 5;
        return QByteArray();
    case 'A':
        ++endCommands;
        return QByteArray();
    case 'B': {
        QByteArray t;
        for (unsigned char c : rec.time)
            t.append(static_cast<char>(c));
        return t;
    }
    case '9':
        return SimRecord::textField(rec.patient);
    case ':':
        return SimRecord::textField(rec.secondText);
    case ';':
        return QByteArray(1, '\0');
    case '<':
        return SimRecord::textField(rec.tooth);
    case '=':
        if (n == 0)
            return QByteArray(1, newFormat ? '\1' : '\0');
        return QByteArray(1, rec.newFormat ? '\1' : '\0');
    case 'E':
    case '0':
        return rec.alpha.leftJustified(168, '\0', true);
    case 'M':
        return rec.calibration.leftJustified(52, '\0', true);
    case 'F':
    case 'G':
    case 'H':
    case 'I':
    case 'J':
    case 'K':
    case 'L':
        return plane(command - 'F');
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
        return plane(command - '3');
    case '>':
        return plane(6);
    case '?':
        if (r && !refuseDeletion.contains(n)) {
            records[n - 1] = SimRecord();
            return loseAck.contains(n) ? QByteArray() : QByteArray(1, '\x06');
        }
        return QByteArray(1, '\x15');
    case '.':
        return name.leftJustified(25, '\0', true);
    case 0xF2:
        return serial;
    case 0xFC:
        return version.left(50);
    case 0xE7:
    case 0xFB:
        frames.append(data);
        return QByteArray();
    default:
        return QByteArray();
    }
}

d2xx::Status SimUsbDevice::read(d2xx::Handle, void* buffer, quint32 count, quint32* got)
{
    *got = 0;
    if (unplugged || !isOpen)
        return d2xx::DEVICE_NOT_FOUND;
    const quint32 n = qMin<quint32>(count, static_cast<quint32>(m_queue.size()));
    std::memcpy(buffer, m_queue.constData(), n);
    m_queue.remove(0, static_cast<int>(n));
    *got = n;
    // A short read still returns OK; the wait shows only in the simulated time. Asking for 30
    // bytes with 25 queued and a 1000 ms timeout gives 25 and moves now on by 1000.
    if (n < count)
        now += m_readTimeout ? m_readTimeout : DEFAULT_READ_TIMEOUT;
    return d2xx::OK;
}

d2xx::Status SimUsbDevice::setTimeouts(d2xx::Handle, quint32 readMs, quint32)
{
    if (unplugged)
        return d2xx::DEVICE_NOT_FOUND;
    m_readTimeout = readMs;
    return d2xx::OK;
}

void SimUsbDevice::sleepMs(int ms)
{
    now += ms;
}
