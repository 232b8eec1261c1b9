/*
 * Answers a phone's search datagram with the server's name, then takes its photos over TCP and
 * writes them out as JPEG files. start() opens both sockets; from there the event loop drives the
 * work through readPendingDatagrams and newTcpClient. An accepted connection goes to a
 * MobileAppClient, whose receiveViews signal leads to receiveViewsFromMobileClient, where names
 * are cleaned, headers checked and pictures stored. The client's finished signal gives back its
 * place in m_activeClients, the count that caps simultaneous uploads.
 */
#include "mobileappserver.h"

#include "mobileappclient.h"

#include "logtext.h"
#include "safepath.h"
#include "safepicture.h"
#include "tovik_globals.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QNetworkInterface>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

const QString MobileAppServer::QUERY_SEPERATOR = QStringLiteral(";");
const QString MobileAppServer::QUERY_SEARCH_SERVER_PREFIX = QStringLiteral("SearchHuewardServer");
// The reply does not begin with the search prefix, so a reply that lands on a discovery port is
// not taken for a search.
const QString MobileAppServer::QUERY_SERVER_PREFIX = QStringLiteral("HuewardServer");
const QString MobileAppServer::QUERY_SEND_DATA = QStringLiteral("HuewardSendData");
const QString MobileAppServer::QUERY_END = QStringLiteral(";;;");

namespace {
// A folder name is the client name, a blank and a 16-character time; photo files add ".jpg".
constexpr int MAX_NAME_UTF8 = 200;

// The reader of one uploaded photo: JPEG whatever the bytes start with, turned upright (phone
// cameras store the picture sideways with an orientation tag).
class PhotoReader
{
public:
    explicit PhotoReader(const QByteArray& bytes)
    {
        m_buffer.setData(bytes);
        m_buffer.open(QIODevice::ReadOnly);
        m_reader.setDevice(&m_buffer);
        m_reader.setFormat("jpeg");
        m_reader.setDecideFormatFromContent(false);
        m_reader.setAutoTransform(true);
    }
    QImageReader& reader() { return m_reader; }

private:
    // Declared ahead of m_reader, which holds a pointer to it: members are destroyed in reverse
    // order, so the buffer outlasts its reader.
    QBuffer m_buffer;
    QImageReader m_reader;
};
} // namespace

QString MobileAppServer::DEFAULT_PATH()
{
    const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    const QString base = docs.isEmpty() ? QDir::homePath() : docs.first();
    return base + QStringLiteral("/CHROMALYNE/MobileData/");
}

MobileAppServer::MobileAppServer(QObject* parent)
    : QObject(parent)
    , serverName(QStringLiteral("Default server name"))
    , m_clientMaxBytes(MobileAppClient::MAX_UPLOAD_BYTES)
    , m_clientIdleMs(MobileAppClient::IDLE_TIMEOUT_MS)
    , m_clientDeadlineMs(MobileAppClient::UPLOAD_DEADLINE_MS)
{
    // Queued connections can carry a list of views only once the types are registered.
    qRegisterMetaType<View>();
    qRegisterMetaType<QList<View>>();
    QSettings settings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
    port = settings.value(QStringLiteral("MobileApp/port"), DEFAULT_PORT).toInt();
    const QString bind = settings.value(QStringLiteral("MobileApp/bindAddress")).toString();
    // An address that does not parse is ignored, and both sockets stay on any address.
    if (!bind.isEmpty() && !QHostAddress(bind).isNull())
        m_bindAddress = QHostAddress(bind);
    // A missing setting or text that is no number leaves deadlineOk false, and 0 or a negative
    // number fails the second test; the default deadline then stays.
    bool deadlineOk = false;
    const int deadline =
        settings.value(QStringLiteral("MobileApp/uploadDeadlineMs")).toInt(&deadlineOk);
    if (deadlineOk && deadline > 0)
        m_clientDeadlineMs = deadline;
}

// disconnect(this) also removes the lambda that newTcpClient ties to finished, because that lambda
// has this object as its context. It has to come before clearTcpServer, which abandons the same
// clients.
MobileAppServer::~MobileAppServer()
{
    // The clients outlive this part of the object while QObject deletes the children: they
    // must not report back into it.
    for (MobileAppClient* client :
         findChildren<MobileAppClient*>(QString(), Qt::FindDirectChildrenOnly))
        client->disconnect(this);
    clearUdpSocket();
    clearTcpServer();
}

void MobileAppServer::setClientLimits(qint64 maxBytes, int idleTimeoutMs)
{
    // newTcpClient hands these over when it accepts a connection, so uploads already running keep
    // the limits they started with.
    m_clientMaxBytes = maxBytes;
    m_clientIdleMs = idleTimeoutMs;
}

bool MobileAppServer::isUdpBound() const
{
    // A failed bind leaves the socket object in place, so the pointer alone does not tell.
    return udpSocket && udpSocket->state() == QAbstractSocket::BoundState;
}

bool MobileAppServer::isTcpListening() const
{
    return tcpServer && tcpServer->isListening();
}

void MobileAppServer::start()
{
    // Closing first frees the ports for a second start() and lets it pick up a changed port or
    // address.
    clearUdpSocket();
    clearTcpServer();
    initUdpSocket();
    initTcpSocket();
}

void MobileAppServer::stop()
{
    clearUdpSocket();
    clearTcpServer();
}

void MobileAppServer::initUdpSocket()
{
    udpSocket = new QUdpSocket(this);
    if (udpSocket->bind(m_bindAddress, quint16(port))) {
        connect(udpSocket, &QUdpSocket::readyRead, this, &MobileAppServer::readPendingDatagrams);
        qDebug() << "Socket opened";
    } else {
        qDebug().noquote() << "Unable to bind socket on port " + QString::number(port);
    }
}

void MobileAppServer::initTcpSocket()
{
    tcpServer = new QTcpServer(this);
    if (tcpServer->listen(m_bindAddress, quint16(port + 1))) {
        connect(tcpServer, &QTcpServer::newConnection, this, &MobileAppServer::newTcpClient);
        qDebug() << "TCP server listen";
    } else {
        qDebug().noquote() << "Unable to bind tcp server on port " + QString::number(port + 1);
    }
}

void MobileAppServer::clearUdpSocket()
{
    if (!udpSocket)
        return;
    udpSocket->close();
    delete udpSocket;
    // With the pointer cleared, a repeated call returns at once, as when the destructor follows
    // stop().
    udpSocket = nullptr;
    qDebug() << "Udp socket closed";
}

void MobileAppServer::clearTcpServer()
{
    if (!tcpServer)
        return;
    // Deleting the listener closes its connections: uploads still open are lost, not parsed
    // from what happened to arrive.
    for (MobileAppClient* client :
         findChildren<MobileAppClient*>(QString(), Qt::FindDirectChildrenOnly))
        client->abandon("Upload lost, server stopped");
    tcpServer->close();
    delete tcpServer;
    tcpServer = nullptr;
    qDebug() << "TCP server closed";
}

// Reads datagrams until one is a search, dropping the others on the way. On true, sender and
// senderPort belong to that search, as reading stops there; on false they may hold the origin of
// some other datagram.
bool MobileAppServer::isSearchServerQuery(QHostAddress* sender, quint16* senderPort)
{
    bool found = false;
    while (udpSocket && udpSocket->hasPendingDatagrams()) {
        const qint64 size = udpSocket->pendingDatagramSize();
        QByteArray datagram;
        // The pending size is -1 when nothing can be read; the lower bound of 0 keeps resize
        // valid.
        datagram.resize(int(qMax<qint64>(0, size)));
        if (udpSocket->readDatagram(datagram.data(), datagram.size(), sender, senderPort) < 0)
            break;
        qDebug().noquote() << "Read datagram " << LogText::bytes(datagram);
        // The text ends at the first zero byte, so padding behind the query is ignored.
        const int zero = datagram.indexOf('\0');
        const QString text = QString::fromLatin1(zero >= 0 ? datagram.left(zero) : datagram);
        if (text.startsWith(QUERY_SEARCH_SERVER_PREFIX, Qt::CaseSensitive)) {
            found = true;
            break;
        }
    }
    if (udpSocket)
        udpSocket->flush();
    return found;
}

QByteArray MobileAppServer::getServerList()
{
    return (QUERY_SERVER_PREFIX + QUERY_SEPERATOR + serverName).toUtf8();
}

void MobileAppServer::sendServerList(const QByteArray& reply, const QHostAddress& address,
                                     quint16 senderPort)
{
    qDebug().noquote() << "Send server list to " + address.toString() + ":"
                              + QString::number(senderPort);
    if (udpSocket)
        udpSocket->writeDatagram(reply, address, senderPort);
}

void MobileAppServer::readPendingDatagrams()
{
    QHostAddress sender;
    quint16 senderPort = 0;
    if (isSearchServerQuery(&sender, &senderPort))
        sendServerList(getServerList(), sender, senderPort);
}

bool MobileAppServer::isLocalPeer(const QHostAddress& address)
{
    QHostAddress peer = address;
    bool mapped = false;
    // A socket listening on any address may report an IPv4 peer in its IPv6 form, such as
    // ::ffff:192.168.1.20. It is turned back into plain IPv4, since isInSubnet matches only
    // addresses of the same protocol.
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        peer = QHostAddress(v4);
    if (peer.isLoopback())
        return true;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            // A negative prefix length means the system does not know the netmask.
            if (entry.prefixLength() < 0)
                continue;
            QHostAddress own = entry.ip();
            // A link-local IPv6 address can carry an interface name, as in fe80::1%eth0. It is
            // dropped on both sides so that the address bits alone are compared.
            own.setScopeId(QString());
            QHostAddress candidate = peer;
            candidate.setScopeId(QString());
            if (candidate.isInSubnet(own, entry.prefixLength()))
                return true;
        }
    }
    return false;
}

QString MobileAppServer::cleanPeerName(const QString& name, const QString& fallback)
{
    QString text = name;
    Tovik_Globals::removeUnwantedCharacters(text);
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        // Format characters include invisible ones such as the right-to-left override, which would
        // make a file name read differently from what it is.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format)
            continue;
        kept.append(c);
    }
    // The character cap does not bound the bytes: 100 characters of 3 bytes each make 300, so the
    // loop goes on cutting down to 66 characters, 198 bytes. With a blank and the time, a folder
    // name then stays within 217 bytes.
    kept = kept.left(MAX_NAME_CHARS);
    while (kept.toUtf8().size() > MAX_NAME_UTF8)
        kept.chop(1);
    // Either cut can split a surrogate pair and leave its first half at the end.
    if (kept.size() > 0 && kept.at(kept.size() - 1).isHighSurrogate())
        kept.chop(1);
    // Trimmed after the cuts, which may have exposed a blank at the end; the name check comes
    // last, so it sees the name exactly as it will be used.
    kept = kept.trimmed();
    if (!SafePath::isSafeName(kept))
        return fallback;
    return kept;
}

// Takes all waiting connections in one call. A refused socket is aborted before any client object
// exists, so it neither counts as active nor leads to uploadHandled.
void MobileAppServer::newTcpClient()
{
    while (tcpServer && tcpServer->hasPendingConnections()) {
        QTcpSocket* socket = tcpServer->nextPendingConnection();
        if (!isLocalPeer(socket->peerAddress())) {
            qDebug().noquote() << "Upload refused from " + socket->peerAddress().toString();
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_activeClients >= MAX_CONCURRENT_UPLOADS) {
            qDebug() << "Too many uploads at once, connection closed";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* client = new MobileAppClient(this);
        client->setLimits(m_clientMaxBytes, m_clientIdleMs, m_clientDeadlineMs);
        // Counted and connected before init, so that a client finishing during init still finds
        // its handler and the count stays balanced. The count relies on one finished signal per
        // client.
        ++m_activeClients;
        connect(client, &MobileAppClient::finished, this, [this, client]() {
            --m_activeClients;
            // The client is still inside its own signal here, so its deletion waits for the event
            // loop.
            client->deleteLater();
            emit uploadHandled();
        });
        connect(client, &MobileAppClient::receiveViews, this,
                &MobileAppServer::receiveViewsFromMobileClient);
        client->init(socket);
    }
}

// Listeners get the upload first, with the client name as received and even when the list is
// empty; only the names used for storage are cleaned. Storing then takes two passes: headers of
// all photos, then decoding and writing.
void MobileAppServer::receiveViewsFromMobileClient(QString clientName, QList<View> views)
{
    emit receiveViews(clientName, views);
    if (views.isEmpty()) {
        qDebug() << "No photo in the upload, nothing stored";
        return;
    }

    const QString client = cleanPeerName(clientName, QStringLiteral("Telephone"));
    // The time uses dots because Windows does not allow a colon in a file name.
    const QString folderName =
        client + QLatin1Char(' ')
        + QDateTime::currentDateTime().toString(QStringLiteral("hh.mm-dd.MM.yyyy"));
    const QString base = DEFAULT_PATH();
    // A photo whose header asks for more than a photo needs marks the upload as no phone's:
    // it is refused whole before anything is made, no folder and no photo.
    bool refused = false;
    for (const View& view : views) {
        PhotoReader photo(view.data);
        const SafePicture::Header header = SafePicture::inspect(photo.reader());
        // Only an oversized photo condemns the upload. One that is unreadable for another reason
        // passes here and merely fails to be written in the second pass.
        if (header.verdict != SafePicture::Verdict::TooLarge)
            continue;
        refused = true;
        qDebug().noquote() << QStringLiteral("Photo %1 refused: %2")
                                  .arg(cleanPeerName(view.name, QStringLiteral("photo")),
                                       SafePicture::refusal(header));
    }
    if (refused) {
        // Logs the same pair of lines per photo as the storing loop below, a result and a path.
        for (const View& view : views) {
            qDebug().noquote() << QStringLiteral("false");
            qDebug().noquote() << base + folderName + QLatin1Char('/')
                                      + cleanPeerName(view.name, QStringLiteral("photo"))
                                      + QStringLiteral(".jpg");
        }
        qDebug() << "Upload refused, nothing stored";
        // No viewsStored follows on this or the other early returns; uploadHandled still comes
        // when the client finishes.
        return;
    }
    if (!QDir().mkpath(base)) {
        qDebug().noquote() << "Unable to create " + base;
        return;
    }
    const auto folder = SafePath::join(base, folderName);
    if (!folder) {
        qDebug().noquote() << "Refused photo folder name " + folderName;
        return;
    }
    // If the folder cannot be made, the saves below fail and the photos count as not written.
    QDir().mkpath(*folder);

    int written = 0;
    for (const View& view : views) {
        const QString photo = cleanPeerName(view.name, QStringLiteral("photo"));
        const auto path = SafePath::join(*folder, photo + QStringLiteral(".jpg"));
        bool ok = false;
        if (path) {
            // A fresh reader starts again at the first byte, independent of the header pass.
            PhotoReader reader(view.data);
            const QImage picture = SafePicture::read(reader.reader()).image;
            // The file is encoded anew from the decoded picture; the received bytes themselves are
            // never written.
            ok = !picture.isNull() && picture.save(*path, "JPG");
        }
        if (ok)
            ++written;
        qDebug().noquote() << QString::fromLatin1(ok ? "true" : "false");
        qDebug().noquote() << (path ? *path : *folder + QLatin1Char('/') + photo);
    }
    // Sent even when nothing could be written: three photos of which one does not decode give 2
    // and 3.
    emit viewsStored(*folder, written, views.size());
}
