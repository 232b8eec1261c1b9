#pragma once

#include "simrecord.h"

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

class QTcpSocket;
class QUdpSocket;

// Measuring devices on the network, played on loopback: they listen for the discovery text
// and the commands on the command port, answer discovery on the answer port and send each
// block by a TCP connection to the program's data port, every device from its own loopback
// address (127.0.0.2, 127.0.0.3...). Faults on request.
class SimWifiDevice : public QObject
{
    Q_OBJECT
public:
    struct Device
    {
        QString identifier = QStringLiteral("Cabinet$SIM001"); // "$" and what follows included
        QHostAddress address = QHostAddress(QStringLiteral("127.0.0.2"));
        QVector<SimRecord> records = QVector<SimRecord>(40);
        QString users[4];
        bool onHomeScreen = true;
        QString payloadTail; // further fields of the discovery answer (";..." )
    };

    enum class Fault {
        None,
        Short,        // one byte less than the block
        Long,         // one byte more
        Silent,       // connects, sends nothing, stays connected
        NoConnection, // never connects
        SecondSource, // another address connects first (and sends a block), then the device
        NoAck,        // a deletion refused: a block without the acknowledgement, record kept
        AckLost,      // the record deleted, but its acknowledgement never sent
        Late,         // the block held back, sent when the next command comes (before its
                      // answer): later than any wait for it
        Twice,        // the block sent twice, on two connections one after the other
        TwiceLate,    // the block sent, and again when the next command comes
        OtherSlot,    // the record of the next occupied slot in place of the one asked for
    };

    explicit SimWifiDevice(QObject* parent = nullptr);
    ~SimWifiDevice() override;

    // Listens for datagrams on 127.0.0.1:commandPort; answers go to answerPort, blocks to
    // dataPort on 127.0.0.1. Port 0 takes a free one (see commandPort()).
    bool start(quint16 commandPort, quint16 answerPort, quint16 dataPort);
    quint16 commandPort() const;

    QList<Device> devices{Device()};

    // Discovery faults.
    bool answerWithoutDollar = false; // the first device's answer lacks "$"
    bool sendWrongDatagram = false;   // a datagram without the greeting before the answers
    bool answerTwice = false;         // every device answers twice
    // A fault for the next commands of one kind ("GetInfosFiches", "GetFiche", "DeleteFiche"),
    // applied to the given occurrences (1-based; empty: all).
    void setFault(const QString& kind, Fault fault, QSet<int> occurrences = {});
    QHostAddress secondSource = QHostAddress(QStringLiteral("127.0.0.250"));

    // What arrived: every datagram text, in order.
    QList<QByteArray> received;
    // Connections the devices made to the data port so far, held blocks included.
    int blocksSent = 0;
    // Blocks held back for the next command.
    int heldBlocks() const { return m_held.size(); }
    // Commands (not discovery), in order.
    QList<QByteArray> commands() const;
    // The 5,000-byte record list of a device.
    static QByteArray recordList(const Device& d);

signals:
    void commandReceived(QByteArray text);

private:
    void readDatagrams();
    void handle(const QByteArray& text);
    void sendBlock(const QHostAddress& from, const QByteArray& block, Fault fault);
    Device* find(const QString& identifier);

    QUdpSocket* m_socket = nullptr;
    quint16 m_answerPort = 0;
    quint16 m_dataPort = 0;
    QMap<QString, QPair<Fault, QSet<int>>> m_faults;
    QMap<QString, int> m_seen;
    QList<QTcpSocket*> m_silent;
    QList<QPair<QHostAddress, QByteArray>> m_held;
};
