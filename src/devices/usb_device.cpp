/*
 * Talks to the measuring device by sending one or two command bytes and collecting a reply of
 * known size. open() has to succeed first; the primitives refuse to work without a handle. rx_data
 * takes only what is already queued, while timedRead and read_octets block under the backend's
 * time-outs. All of them leave the link's state in m_lastStatus, which the callers use to tell a
 * silent device from a lost link. fetchReply also carries m_lateBytes from one command to the
 * next, to step over the rest of a late reply.
 */
#include "usb_device.h"

#include "d2xx_ftdi.h"
#include "devicerecord.h"
#include "qmessageboxx.h"

#include <QDebug>

#include <cstring>
#include <vector>

const char* const usb_device::ACCEPTED_DESCRIPTIONS[3] = {"FT240X USB FIFO", "DORUZA VIZEDEZE 01",
                                                          "CHROMALYNE"};

// The header declares m_ownBackend before m_backend, so the pointer taken here is already set.
usb_device::usb_device(SQL_tools* tools, QObject* parent)
    : QObject(parent)
    , m_tools(tools)
    , m_ownBackend(std::make_unique<D2xxFtdi>())
    , m_backend(m_ownBackend.get())
{}

// The backend has to outlive this object, because the destructor still closes the device through
// it.
usb_device::usb_device(SQL_tools* tools, d2xx::Backend* backend, QObject* parent)
    : QObject(parent)
    , m_tools(tools)
    , m_backend(backend)
{}

usb_device::~usb_device()
{
    waitForJobs();
    close();
}

bool usb_device::open()
{
    quint32 count = 0;
    if (m_backend->createDeviceInfoList(&count) != d2xx::OK || count == 0) {
        qDebug() << "No Hueward device foud!";
        return false;
    }
    QVector<d2xx::DeviceInfo> nodes;
    if (m_backend->getDeviceInfoList(nodes, &count) != d2xx::OK) {
        qDebug() << "No Hueward device foud!";
        return false;
    }
    int index = -1;
    // The first node with an accepted description wins: the index test ends this loop, the break
    // only the inner one.
    for (int i = 0; i < nodes.size() && index < 0; ++i) {
        // The description as the zero-terminated text of the node.
        const QByteArray description(nodes[i].description.constData());
        for (const char* accepted : ACCEPTED_DESCRIPTIONS) {
            if (description == accepted) {
                index = i;
                break;
            }
        }
    }
    if (index < 0) {
        qDebug() << "No Hueward device foud!";
        return false;
    }
    // An earlier handle is given up only once a matching device is found; the failures above leave
    // it open.
    if (m_open)
        close();
    d2xx::Handle handle = nullptr;
    if (m_backend->open(index, &handle) != d2xx::OK) {
        qDebug() << "FAILED to open Hueward index :" << index;
        return false;
    }
    m_handle = handle;
    m_open = true;
    qDebug() << "Hueward index :" << index << "Openned OK";
    // Bytes left from before are no answer to anything asked on this handle, so both the queue and
    // the count of late bytes start from nothing.
    m_backend->purge(m_handle, d2xx::PURGE_RX);
    m_lateBytes = 0;
    return true;
}

d2xx::Status usb_device::close()
{
    if (!m_open)
        return d2xx::INVALID_HANDLE;
    // The handle counts as closed whatever the backend returns, so a second call gets
    // INVALID_HANDLE instead of closing twice.
    m_open = false;
    const d2xx::Status s = m_backend->close(m_handle);
    m_handle = nullptr;
    return s;
}

bool usb_device::tx_data(const unsigned char* data, unsigned short count)
{
    quint32 queued = 0;
    // The queue query serves as a test of the link; the count is not used. A true result means the
    // link answered just before the write.
    m_lastStatus = m_open ? m_backend->getQueueStatus(m_handle, &queued) : d2xx::INVALID_HANDLE;
    if (m_lastStatus != d2xx::OK) {
        qDebug() << "device handle :" << m_handle << " is not connected";
        return false;
    }
    quint32 written = 0;
    m_backend->write(m_handle, data, count, &written);
    return true;
}

// Never waits for data. A result of 0 means an empty queue, no room or a lost link, and
// m_lastStatus tells the last from the others.
unsigned short usb_device::rx_data(unsigned char* buffer, unsigned short room)
{
    quint32 queued = 0;
    m_lastStatus = m_open ? m_backend->getQueueStatus(m_handle, &queued) : d2xx::INVALID_HANDLE;
    if (m_lastStatus != d2xx::OK) {
        qDebug() << "device handle :" << m_handle << " is not connected";
        return 0;
    }
    if (queued == 0 || room == 0)
        return 0;
    quint32 got = 0;
    m_backend->read(m_handle, buffer, qMin<quint32>(queued, room), &got);
    return static_cast<unsigned short>(got);
}

int usb_device::timedRead(unsigned char* buffer, int count)
{
    if (!m_open) {
        m_lastStatus = d2xx::INVALID_HANDLE;
        return -1;
    }
    // These time-outs stay in force after the return and also govern later read_octets calls until
    // others are set.
    m_backend->setTimeouts(m_handle, TIMED_READ_MS, TIMED_READ_MS);
    quint32 queued = 0;
    m_lastStatus = m_backend->getQueueStatus(m_handle, &queued);
    quint32 got = 0;
    const d2xx::Status s = m_backend->read(m_handle, buffer, static_cast<quint32>(count), &got);
    // A read that merely times out is no failure: it returns fewer bytes than asked, possibly 0.
    // So grab_octets can be true with the buffer only partly filled.
    if (s != d2xx::OK)
        return -1;
    m_lastStatus = m_backend->getQueueStatus(m_handle, &queued);
    return static_cast<int>(got);
}

bool usb_device::grab_octets(unsigned char* buffer, int count)
{
    return timedRead(buffer, count) >= 0;
}

bool usb_device::grab_1_octet(unsigned char* buffer)
{
    return grab_octets(buffer, 1);
}

quint32 usb_device::read_octets(unsigned char* buffer, int count)
{
    if (!m_open) {
        m_lastStatus = d2xx::INVALID_HANDLE;
        return 0;
    }
    quint32 got = 0;
    m_backend->read(m_handle, buffer, static_cast<quint32>(count), &got);
    quint32 queued = 0;
    // Queried after the read so that a caller who got too few bytes can tell a slow reply from a
    // lost link.
    m_lastStatus = m_backend->getQueueStatus(m_handle, &queued);
    return got;
}

void usb_device::sleepMs(int ms)
{
    m_backend->sleepMs(ms);
}

bool usb_device::sendCommand(unsigned char command, unsigned char record)
{
    const unsigned char bytes[2] = {command, record};
    return tx_data(bytes, 2);
}

bool usb_device::sendCommand(unsigned char command)
{
    return tx_data(&command, 1);
}

bool usb_device::isChromalyneOnPrincipalScreen()
{
    // The byte is both the query and the default answer: if the read times out with nothing
    // received, it is still '1', which counts as not being on the home screen.
    unsigned char byte = '1';
    tx_data(&byte, 1);
    if (!grab_1_octet(&byte))
        return false;
    if (byte == 0)
        return true;
    qmessageboxx box;
    box.setWindowTitle(tr("Attention"));
    box.setText(tr("Opération impossible. Veuillez retourner à l'écran d'accueil du Chromalyne™."));
    box.exec();
    return false;
}

bool usb_device::checkIfNewQY()
{
    if (!sendCommand('=', 0))
        return false;
    sleepMs(QUERY_WAIT_MS);
    unsigned char byte = 0;
    if (read_octets(&byte, 1) != 1)
        return false;
    return byte == 1;
}

// Opens and closes the device itself. An empty string means it could not be opened; otherwise the
// text has 13 characters, with zero characters for bytes that did not come.
QString usb_device::readSerialNumber()
{
    if (!open()) {
        // The check cannot succeed on a device that is not open: nothing is shown.
        isChromalyneOnPrincipalScreen();
        return QString();
    }
    sendCommand(0xF2);
    sleepMs(QUERY_WAIT_MS);
    unsigned char reply[SERIAL_LENGTH];
    std::memset(reply, 0, sizeof reply);
    int held = 0;
    // Collects a reply queued in pieces, say 8 bytes and then 5. The calls do not wait, so the
    // pause above is what gives the device time, and the call limit ends the loop when bytes are
    // missing.
    for (int call = 0; call < SERIAL_LENGTH && held < SERIAL_LENGTH; ++call)
        held += rx_data(reply + held, static_cast<unsigned short>(SERIAL_LENGTH - held));
    close();
    return QString::fromLatin1(reinterpret_cast<const char*>(reply), SERIAL_LENGTH);
}

QString usb_device::getVersionMachine()
{
    if (!open())
        return QString();
    sendCommand(0xFC);
    sleepMs(QUERY_WAIT_MS);
    unsigned char reply[VERSION_REPLY];
    std::memset(reply, 0, sizeof reply);
    int held = 0;
    for (int call = 0; call < VERSION_REPLY && held < VERSION_REPLY; ++call)
        held += rx_data(reply + held, static_cast<unsigned short>(VERSION_REPLY - held));
    close();
    // All 50 bytes are taken, though only the first m_versionLength go into the text.
    return versionText(QByteArray(reinterpret_cast<const char*>(reply), VERSION_REPLY),
                       m_versionLength);
}

QString usb_device::versionText(const QByteArray& reply, int length)
{
    QByteArray bytes = reply.left(qMax(0, length));
    // A reply of 20 bytes with length 31 gets 11 zero bytes, so the text has the asked length; a
    // negative length gives an empty text.
    bytes.append(QByteArray(qMax(0, length) - bytes.size(), '\0'));
    return QString::fromLatin1(bytes.constData(), bytes.size()); // NUL bytes included
}

// Works on the handle already open and leaves it open, unlike the serial number and version
// queries.
QByteArray usb_device::readDeviceName()
{
    sendCommand('.');
    sleepMs(QUERY_WAIT_MS);
    QByteArray reply(NAME_LENGTH, '\0');
    unsigned char* p = reinterpret_cast<unsigned char*>(reply.data());
    int held = 0;
    for (int call = 0; call < NAME_LENGTH && held < NAME_LENGTH; ++call)
        held += rx_data(p + held, static_cast<unsigned short>(NAME_LENGTH - held));
    return reply;
}

void usb_device::uncompressData(unsigned char* packed, unsigned char* out)
{
    devicerecord::unpackPlane(packed, out);
}

void usb_device::purgeReceived()
{
    if (m_open)
        m_backend->purge(m_handle, d2xx::PURGE_RX);
}

usb_device::Reply usb_device::fetchReply(unsigned char command, unsigned char record,
                                         unsigned char* into, int size)
{
    // What came of a late reply before this command goes with the purge; the rest comes ahead
    // of this command's own reply.
    int ahead = m_lateBytes;
    m_lateBytes = 0;
    quint32 queued = 0;
    // Counted before the purge, which would destroy the count. With 600 bytes still owed and 200
    // queued, 400 remain ahead of the next reply; with 600 or more queued, none do.
    if (ahead > 0 && m_open && m_backend->getQueueStatus(m_handle, &queued) == d2xx::OK)
        ahead = queued >= static_cast<quint32>(ahead) ? 0 : ahead - static_cast<int>(queued);
    purgeReceived();
    if (!sendCommand(command, record))
        return Reply::LinkLost;
    if (ahead == 0) {
        const int got = static_cast<int>(read_octets(into, size));
        // A full reply counts even if the link dropped right after it, hence the size test before
        // the status test.
        if (got == size)
            return Reply::Whole;
        if (m_lastStatus != d2xx::OK)
            return Reply::LinkLost;
        // Of 1000 bytes asked and 400 received, 600 are remembered for the next call.
        m_lateBytes = size - got;
        return Reply::Late;
    }
    std::vector<unsigned char> all(static_cast<size_t>(ahead) + static_cast<size_t>(size));
    // Reads the remainder and the new reply in one go: with 400 ahead and a size of 1000, all 1400
    // bytes put the reply at offset 400. If only 1300 come, it is taken from offset 300, since the
    // last 1000 bytes are what counts.
    const int got = static_cast<int>(read_octets(all.data(), ahead + size));
    if (m_lastStatus != d2xx::OK || got == 0)
        return Reply::LinkLost;
    if (got < size) {
        m_lateBytes = ahead + size - got;
        return Reply::Late;
    }
    // The reply ends what came. Should the late reply have come short, these are still this
    // command's bytes; should this reply be late too, the record's identity check refuses it.
    std::memcpy(into, all.data() + (got - size), static_cast<size_t>(size));
    return Reply::Whole;
}

// Starts from the status the sending left behind, so the command must be sent first. Zero stands
// for no byte yet and cannot be an answer.
unsigned char usb_device::waitAcknowledgement()
{
    unsigned char ack = 0;
    int waited = 0;
    while (m_lastStatus == d2xx::OK) {
        rx_data(&ack, 1);
        if (ack != 0)
            return ack;
        // Tested after the read, so the queue is looked at once more when the deadline is reached.
        // Time is the sum of the pauses: 1000 of 10 ms make the 10 seconds.
        if (m_lastStatus != d2xx::OK || waited >= ACK_DEADLINE_MS)
            break;
        sleepMs(ACK_POLL_MS);
        waited += ACK_POLL_MS;
    }
    qDebug() << "USB : no acknowledgement from the device";
    return 0;
}

bool usb_device::deleteOnDevice(unsigned char record)
{
    // Purged before sending, or a leftover byte would pass for the acknowledgement.
    purgeReceived();
    if (!sendCommand('?', record))
        return false;
    // Any non-zero byte counts as success here, whereas deleteRecord accepts only ACK.
    return waitAcknowledgement() != 0;
}

usb_device::Deletion usb_device::deleteRecord(unsigned char record)
{
    purgeReceived();
    if (!sendCommand('?', record))
        return Deletion::NotSent;
    const unsigned char ack = waitAcknowledgement();
    if (ack == ACK)
        return Deletion::Done;
    if (ack != 0)
        return Deletion::Refused;
    // Both outcomes leave open whether the device deleted the record, as the command had gone out;
    // NotSent means it had not.
    return m_lastStatus == d2xx::OK ? Deletion::NoAnswer : Deletion::LinkLost;
}

void usb_device::linkFailureMessage()
{
    qmessageboxx box;
    box.setWindowTitle(tr("Attention"));
    box.setText(tr("Problème de communication USB.") + QString(16, QLatin1Char(' ')));
    box.exec();
}
