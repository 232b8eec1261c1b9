/*
 * Finds measuring devices by UDP and exchanges commands and data blocks with them. A scan sends
 * the identification text; readPendingDatagrams sorts the answers, reports each new address by
 * signal and remembers it in knownDevices. A command first empties the queue of data connections,
 * then goes out as a datagram, and the device answers by connecting to the TCP server. readAnswer
 * takes that connection through nextDeviceConnection, which compares the peer with the address in
 * stringDevice, so stringDevice must be set before a block is awaited. The waits run nested event
 * loops, so other slots can run during them.
 */
#include "wifi_device.h"

#include "devicerecord.h"
#include "logtext.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

const char* const wifi_device::SETTING_TARGET = "wifiDevice/targetAddress";
const char* const wifi_device::SETTING_COMMAND_PORT = "wifiDevice/commandPort";
const char* const wifi_device::SETTING_ANSWER_PORT = "wifiDevice/answerPort";
const char* const wifi_device::SETTING_DATA_PORT = "wifiDevice/dataPort";

namespace {

QSettings settings()
{
    return QSettings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
}

// Falls back on text that is no number and on values outside 1 to 65535: "abc", 0 and 70000 all
// give the fallback.
quint16 portSetting(const char* key, quint16 fallback)
{
    bool ok = false;
    const uint v = settings().value(QLatin1String(key), fallback).toUInt(&ok);
    return ok && v > 0 && v < 65536 ? static_cast<quint16>(v) : fallback;
}

// Waits, processing events, until one of the signals fires or the time passes.
template <typename Sender, typename... Signals>
void waitFor(int ms, Sender* sender, Signals... signal)
{
    // Callers pass what is left of a time limit, which can be zero or negative once the limit has
    // passed.
    if (ms <= 0)
        return;
    QEventLoop loop;
    (QObject::connect(sender, signal, &loop, &QEventLoop::quit), ...);
    // With the loop as context object, a timer still running when a signal ends the wait is
    // dropped together with the loop.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// IPv4 peers in their usual form, also when a socket is dual-stack (mapped addresses).
QHostAddress plainAddress(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

} // namespace

// The command port is read once, here, whereas targetAddress() reads its setting again for each
// datagram.
wifi_device::wifi_device(SQL_tools* t)
    : QObject(nullptr)
    , tools(t)
    , sendSocket(new QUdpSocket)
    , discoverySocket(new QUdpSocket)
    , dataServer(new QTcpServer)
    , identificationText(QStringLiteral("Chromalyne Identification"))
    , m_commandPort(portSetting(SETTING_COMMAND_PORT, DEFAULT_COMMAND_PORT))
{
    const quint16 dataPort = portSetting(SETTING_DATA_PORT, DEFAULT_DATA_PORT);
    if (!dataServer->listen(QHostAddress::Any, dataPort)) {
        // Without the data server there is no Wi-Fi; the program goes on.
        qDebug().noquote() << "Server didn't start;" << dataServer->errorString();
        m_listenError =
            tr("Le serveur de données Wi-Fi n'a pas pu démarrer sur le port %1 : les appareils "
               "Chromalyne™ en Wi-Fi ne sont pas disponibles.")
                .arg(dataPort);
        // Posted once the main window has connected its slots (it shows it in its message panel).
        QTimer::singleShot(0, this, [this] { emit MessTransferError(m_listenError); });
    } else {
        qDebug() << "Server started ...";
    }
    discoverySocket->bind(portSetting(SETTING_ANSWER_PORT, DEFAULT_ANSWER_PORT));
    connect(discoverySocket, &QUdpSocket::readyRead, this, &wifi_device::readPendingDatagrams);
    transferStatus = 0;
}

wifi_device::~wifi_device()
{
    // The sockets and the server were created without a parent, so nothing else deletes them.
    delete discoverySocket;
    delete sendSocket;
    delete dataServer;
}

bool wifi_device::isListening() const
{
    return dataServer->isListening();
}

QHostAddress wifi_device::getBroadcastAddress()
{
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().isLoopback())
                continue;
            // IPv6 entries have no broadcast address and are passed over; if no interface offers
            // one, the limited broadcast address is used.
            if (!entry.broadcast().isNull())
                return entry.broadcast();
        }
    }
    return QHostAddress(QHostAddress::Broadcast);
}

QHostAddress wifi_device::targetAddress()
{
    const QString target = settings().value(QLatin1String(SETTING_TARGET)).toString().trimmed();
    QHostAddress address;
    // setAddress() takes numeric addresses only and looks nothing up, so a host name in the
    // setting leads to the broadcast address.
    if (!target.isEmpty() && address.setAddress(target))
        return address;
    return getBroadcastAddress();
}

void wifi_device::sendDatagram(const QByteArray& bytes)
{
    sendSocket->writeDatagram(bytes, targetAddress(), m_commandPort);
}

void wifi_device::startScanDevices()
{
    qDebug() << "Start Scan";
    // Forgetting the known devices makes each one that answers be reported again;
    // updateScanDevices keeps them, so it brings only new ones.
    knownDevices.clear();
    sendDatagram(identificationText.toUtf8());
}

void wifi_device::updateScanDevices()
{
    qDebug() << "update Scan";
    sendDatagram(identificationText.toUtf8());
}

// The socket stays bound and connected to its slot, so answers that arrive later are still
// handled.
void wifi_device::stopScanDevices()
{
    discoverySocket->flush();
}

void wifi_device::sendQYCommand(QString command)
{
    qDebug().noquote() << "Wifi sendQYCommand :" << LogText::cut(command);
    // Must come before the datagram leaves: a connection dropped afterwards could already be the
    // answer to this command.
    dropWaitingConnections();
    sendSocket->flush();
    sendDatagram(command.toLatin1());
}

void wifi_device::dropWaitingConnections()
{
    if (!dataServer->isListening())
        return;
    int dropped = 0;
    for (int round = 0; round < MAX_DROP_ROUNDS; ++round) {
        while (QTcpSocket* stale = dataServer->nextPendingConnection()) {
            stale->abort();
            stale->deleteLater();
            ++dropped;
        }
        // Also what the system has accepted and the event loop has not handed over yet.
        if (!dataServer->waitForNewConnection(0))
            break;
    }
    if (dropped > 0)
        qDebug() << "Wi-Fi : dropped" << dropped << "data connection(s) opened before the command";
}

void wifi_device::readPendingDatagrams()
{
    while (discoverySocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = discoverySocket->receiveDatagram();
        const QByteArray bytes = datagram.data();
        if (knownDevices.size() >= MAX_KNOWN_ENTRIES)
            return;
        QString payload;
        const Answer answer = discoveryAnswer(bytes, &payload);
        if (answer == Answer::Wrong) {
            qDebug().noquote() << "Wrong datagram :" << LogText::bytes(bytes);
            continue;
        }
        if (answer == Answer::NoDevicePart) {
            qDebug() << "Erreur pas de partie $ dans les datagramme";
            continue;
        }
        const QString address = plainAddress(datagram.senderAddress()).toString();
        if (knownDevices.contains(address))
            continue;
        // The sender's address becomes the first field of the device string and the device's own
        // text follows. nextDeviceConnection reads field 0 and deviceIdentifier field 1, so this
        // order must hold.
        emit deviceDiscoverResponse(address + QLatin1Char(';') + payload);
        knownDevices << address << payload;
    }
}

// Checks the greeting before the '$', so a foreign datagram is Wrong even without one. The payload
// is what follows the 17 characters of the greeting: "Hello Chromalyne;AB12;x$1" gives "AB12;x$1".
// It is written only when the result is Device.
wifi_device::Answer wifi_device::discoveryAnswer(const QByteArray& bytes, QString* payload)
{
    static const QByteArray hello("Hello Chromalyne;");
    // The answer ends at its first NUL: what follows is no part of it.
    const int end = bytes.indexOf('\0');
    const QByteArray text = end < 0 ? bytes : bytes.left(end);
    if (!text.contains(hello))
        return Answer::Wrong;
    if (!text.contains('$'))
        return Answer::NoDevicePart;
    *payload = QString::fromLatin1(text).mid(hello.size());
    return Answer::Device;
}

QTcpSocket* wifi_device::nextDeviceConnection(const QElapsedTimer& waited)
{
    const QHostAddress device(stringDevice.split(QLatin1Char(';'), Qt::SkipEmptyParts).value(0));
    for (;;) {
        // Waits only for the remainder: with 1200 ms gone, 3800 ms are left. Once nothing is left
        // waitFor returns at once, and the queue is still looked at before the method gives up.
        if (!dataServer->hasPendingConnections())
            waitFor(CONNECTION_WAIT_MS - static_cast<int>(waited.elapsed()), dataServer,
                    &QTcpServer::newConnection);
        QTcpSocket* candidate = dataServer->nextPendingConnection();
        if (!candidate) {
            if (waited.elapsed() >= CONNECTION_WAIT_MS)
                return nullptr;
            continue;
        }
        // The conversion lets a mapped IPv4 peer match the plain address kept in the device
        // string. A refused connection does not restart the clock, so a stream of them cannot
        // lengthen the wait.
        if (!candidate->peerAddress().isEqual(device, QHostAddress::ConvertV4MappedToIPv4)) {
            qDebug().noquote() << "getQYData refused a connection from"
                               << plainAddress(candidate->peerAddress()).toString();
            candidate->abort();
            candidate->deleteLater();
            continue;
        }
        return candidate;
    }
}

bool wifi_device::getQYData(QByteArray& data, int expectedSize)
{
    // Without a test the first block ends the wait whatever its size; a wrong size then gives
    // false, with the bytes left in data.
    return readAnswer(data, expectedSize, nullptr);
}

bool wifi_device::readAnswer(QByteArray& data, int expectedSize,
                             const std::function<bool(const QByteArray&)>& isAnswer)
{
    data.clear();
    qDebug() << "getQYData waiting" << expectedSize << "bytes";
    QCoreApplication::processEvents();

    QElapsedTimer waited;
    // Started once, outside the loop, so refused blocks share one connection wait. Time spent
    // reading a block counts against it too.
    waited.start();
    for (;;) {
        QTcpSocket* connection = nextDeviceConnection(waited);
        if (!connection) {
            qDebug() << "getQYData no QY connected";
            return false;
        }
        if (connection->state() != QAbstractSocket::ConnectedState)
            connection->waitForConnected(CONNECTED_STATE_MS);
        // The block ends when the device closes, after IDLE_TIMEOUT_MS without a byte, or one
        // byte past the expected size (it cannot be right any more).
        QElapsedTimer idle;
        idle.start();
        // Widened before the addition so that the largest int cannot overflow. The extra byte
        // reveals a block that is too long: for 5000 expected bytes reading stops at 5001, and the
        // size test fails.
        const qint64 limit = static_cast<qint64>(expectedSize) + 1;
        // The second condition keeps reading after the device has closed, until the bytes already
        // buffered are used up.
        while (connection->state() == QAbstractSocket::ConnectedState
               || connection->bytesAvailable() > 0) {
            if (connection->bytesAvailable() > 0) {
                // Never takes more than is missing to the limit: with 4900 of 5001 bytes held, at
                // most 101 are read.
                data += connection->read(qMin(connection->bytesAvailable(), limit - data.size()));
                idle.restart();
                if (data.size() >= limit)
                    break;
                continue;
            }
            if (idle.elapsed() >= IDLE_TIMEOUT_MS)
                break;
            // Disconnection also ends the wait, so a device that closes after its last byte does
            // not cost the full idle time.
            waitFor(IDLE_TIMEOUT_MS - static_cast<int>(idle.elapsed()), connection,
                    &QTcpSocket::readyRead, &QTcpSocket::disconnected);
        }
        connection->abort();
        connection->deleteLater();
        qDebug() << "getQYData received" << data.size() << "bytes";
        // The test sees the block before its size is compared, so an accepted block of the wrong
        // size ends the wait with false, and a refused one leads to the next connection.
        if (!isAnswer || isAnswer(data))
            return data.size() == expectedSize;
        qDebug() << "Wi-Fi : a block of" << data.size()
                 << "bytes is not the answer awaited; the wait goes on";
        data.clear();
    }
}

std::function<bool(const QByteArray&)> wifi_device::sizeIs(int size)
{
    // The size is captured by value, so the returned test stays valid after this call.
    return [size](const QByteArray& block) { return block.size() == size; };
}

// Slot 1 gives code 66, 'B', and slot 40 gives code 105, 'i'; the letters therefore run past 'Z'
// through punctuation into lower case.
QChar wifi_device::recordLetter(uint n)
{
    return QChar(static_cast<ushort>(65 + n));
}

QString wifi_device::deviceIdentifier(const QString& deviceString)
{
    // Empty fields are skipped before counting, so "address;;AB12" and "address;AB12" both give
    // "AB12".
    return deviceString.split(QLatin1Char(';'), Qt::SkipEmptyParts).value(1);
}

QByteArray wifi_device::uncompressData(const char* packed)
{
    // Only a pointer is passed on, without a length, so the caller answers for a complete packed
    // plane behind it.
    return devicerecord::unpackPlane(packed);
}
