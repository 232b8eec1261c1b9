#pragma once

#include "view.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

class MobileAppClient;
class QTcpServer;
class QUdpSocket;

// Receives the patient photos of the companion mobile app: answers its discovery query on UDP
// port `port`, takes uploads on TCP port `port` + 1 and stores each upload as a folder of JPEG
// files in the mobile-data folder.
class MobileAppServer : public QObject
{
    Q_OBJECT
public:
    static const QString QUERY_SEPERATOR;
    static const QString QUERY_SEARCH_SERVER_PREFIX;
    static const QString QUERY_SERVER_PREFIX;
    static const QString QUERY_SEND_DATA;
    static const QString QUERY_END;
    // The mobile-data folder "<Documents>/CHROMALYNE/MobileData/" (with its final "/"). Read
    // from the system at each call, so that it follows the Documents folder of the session.
    static QString DEFAULT_PATH();

    // Discovery port; the upload port is one above. Setting "MobileApp/port".
    static constexpr int DEFAULT_PORT = 7777;
    // Uploads handled at the same time; further connections are closed at once.
    static constexpr int MAX_CONCURRENT_UPLOADS = 8;
    // Longest client or photo name kept in a file name, in characters.
    static constexpr int MAX_NAME_CHARS = 100;

    explicit MobileAppServer(QObject* parent = nullptr);
    ~MobileAppServer() override;

    void setServerName(const QString& name) { serverName = name; }
    QString getServerName() const { return serverName; }
    void setPort(int discoveryPort) { port = discoveryPort; }
    int getPort() const { return port; }
    // Address both sockets bind to; any address by default (setting "MobileApp/bindAddress").
    void setBindAddress(const QHostAddress& address) { m_bindAddress = address; }
    // Limits handed to each new client (tests shorten them). The deadline of one upload is the
    // setting "MobileApp/uploadDeadlineMs" (MobileAppClient::UPLOAD_DEADLINE_MS without it).
    void setClientLimits(qint64 maxBytes, int idleTimeoutMs);

    bool isUdpBound() const;
    bool isTcpListening() const;
    int activeUploads() const { return m_activeClients; }

    void start();
    void stop();
    void initUdpSocket();
    void initTcpSocket();
    void clearUdpSocket();
    void clearTcpServer();

    bool isSearchServerQuery(QHostAddress* sender, quint16* senderPort);
    QByteArray getServerList();
    void sendServerList(const QByteArray& reply, const QHostAddress& address, quint16 senderPort);

    // True for loopback and for addresses in the subnet of one of the machine's interfaces.
    static bool isLocalPeer(const QHostAddress& address);
    // A client or photo name made fit for one file name: unwanted characters replaced,
    // control characters dropped, length capped, `fallback` when nothing usable is left.
    static QString cleanPeerName(const QString& name, const QString& fallback);

signals:
    void receiveViews(QString clientName, QList<View> views);
    // One upload has been written (or failed to be written) to `folder`.
    void viewsStored(QString folder, int written, int total);
    // One upload connection is over, whatever came of it.
    void uploadHandled();

public slots:
    void readPendingDatagrams();
    void newTcpClient();
    void receiveViewsFromMobileClient(QString clientName, QList<View> views);

private:
    int port = DEFAULT_PORT;
    QString serverName;
    QUdpSocket* udpSocket = nullptr;
    QTcpServer* tcpServer = nullptr;

    QHostAddress m_bindAddress = QHostAddress::Any;
    qint64 m_clientMaxBytes;
    int m_clientIdleMs;
    int m_clientDeadlineMs;
    int m_activeClients = 0;
};
