#pragma once

#include "devicerecord.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QElapsedTimer;
class QTcpServer;
class QTcpSocket;
class QUdpSocket;
class SQL_tools;

// The measuring devices on the local network: discovery by UDP (the text below sent to the
// command port, answers on the answer port), text commands to the command port naming the
// device by its identifier, and one fixed-size block back on this program's TCP data server
// for each command, from the device's own address. Interface thread only; the waits on the
// data channel process events in place.
class wifi_device : public QObject
{
    Q_OBJECT
public:
    // Peer limits and defaults of the protocol.
    static constexpr quint16 DEFAULT_COMMAND_PORT = 65000;
    static constexpr quint16 DEFAULT_ANSWER_PORT = 65001;
    static constexpr quint16 DEFAULT_DATA_PORT = 65002;
    static constexpr int CONNECTION_WAIT_MS = 5000;
    static constexpr int IDLE_TIMEOUT_MS = 5000;
    static constexpr int CONNECTED_STATE_MS = 30000;
    static constexpr int MAX_KNOWN_ENTRIES = 40; // two per device: 20 devices
    static constexpr int LIST_SIZE = 5000;
    static constexpr int RECORD_SIZE = 1540500;
    static constexpr int DELETE_ACK_SIZE = 250;
    static constexpr int TEXT_FIELD = 25;
    // Connections dropped before a command are taken off the listening socket in rounds of
    // at most the server's pending limit; this bound keeps a peer that never stops connecting
    // from holding the command back.
    static constexpr int MAX_DROP_ROUNDS = 16;

    // Settings (QSettings "Tovik" / "CHROMALYNE"): where discovery and commands go (empty:
    // the broadcast address of the first non-loopback interface) and the three ports.
    static const char* const SETTING_TARGET;
    static const char* const SETTING_COMMAND_PORT;
    static const char* const SETTING_ANSWER_PORT;
    static const char* const SETTING_DATA_PORT;

    explicit wifi_device(SQL_tools* tools);
    ~wifi_device() override;

    // Whether the data server listens; when it does not, listenError() says so in French, the
    // text also goes out by MessTransferError once the event loop runs (for the message panel),
    // and the program goes on without Wi-Fi.
    bool isListening() const;
    QString listenError() const { return m_listenError; }

    QHostAddress getBroadcastAddress();
    // The address datagrams go to: the target setting, or the broadcast address.
    QHostAddress targetAddress();
    // Sends a command. Every data connection already waiting is dropped first: what the device
    // sent before this command (a late or repeated block) cannot be its answer.
    void sendQYCommand(QString command);
    bool getQYData(QByteArray& data, int expectedSize);

    // The Wi-Fi import (wifi_import.cpp).
    void drawListFiche(uint idFiche, bool deleteMode);
    bool requestFiche(uint n, bool intensity);
    // Asks for the record that list entry `entry` announces in slot n (its lambda type picks
    // the command). A block that is not that record (another slot's, late or repeated) is
    // dropped and the wait for the slot's own goes on, within the same connection wait.
    bool requestFiche(uint n, const devicerecord::ListEntry& entry);
    void requestDeleteFiche(uint n);
    // Unpacks and stores one record block; the new case id, 0 when nothing was stored.
    uint grab_fiche(uint idFiche, uint idUser, uint idCloudSociete, QString nomSociete,
                    uint idCloudUser, const QByteArray& block);
    static QByteArray uncompressData(const char* packed);
    // Whether a record block is the record list entry `entry` announces: its patient name
    // bytes, its acquisition time and its format (the entry's lambda type).
    static bool blockMatches(const QByteArray& block, const devicerecord::ListEntry& entry);
    // What a fresh record list says of slot n (1 to 40) after a deletion that was not
    // acknowledged: it still holds the record `entry` describes, it does not, or the list could
    // not be read.
    enum class SlotCheck { Holds, Gone, Unknown };
    SlotCheck slotStillHolds(uint n, const devicerecord::ListEntry& entry);
    // Decodes a record list of LIST_SIZE bytes (entries, then the four user names at 4800);
    // returns the occupied slots in acquisition time order.
    static QVector<int> decodeRecordList(const QByteArray& list, QString users[4],
                                         devicerecord::ListEntry entries[devicerecord::LIST_SLOTS]);
    // What a record block of RECORD_SIZE bytes brings to a new case (pictures built);
    // false when the block has another size.
    static bool decodeRecord(const QByteArray& block, devicerecord::Acquisition* acq);
    // What discovery does with one answer datagram, read up to its first NUL.
    enum class Answer { Wrong, NoDevicePart, Device };
    // `payload` receives the device string of a device's answer.
    static Answer discoveryAnswer(const QByteArray& bytes, QString* payload);
    // The record letter of slot n (1 to 40): the character of code 65 + n.
    static QChar recordLetter(uint n);
    // The device identifier of a device string (its second field), empty when there is none.
    static QString deviceIdentifier(const QString& deviceString);

    unsigned char transferStatus = 0;
    QStringList knownDevices;
    QByteArray receivedData;
    uint currentRecord = 0;
    QString stringDevice;

signals:
    void deviceDiscoverResponse(QString);
    void loadingStart();
    void loadingInc(int);
    void loadingSet(int);
    void loadingStop();
    void reloadFicheApresAjoutProthese(uint);
    void loadingText(QString);
    void build_fiche_list(QString);
    void setUiActive();
    void setUiInactive();
    void ficheFinishSend();
    void tcpConnection();
    void MessTransferError(QString);

public slots:
    void startScanDevices();
    void updateScanDevices();
    void readPendingDatagrams();
    void stopScanDevices();
    void getListFiche(QString stringDevice, uint idFiche, uint idUser, uint idCloudSociete,
                      QString nomSociete, uint idCloudUser, bool deleteMode);

private:
    void sendDatagram(const QByteArray& bytes);
    void dropWaitingConnections();
    // The next connection from the device being served, within the connection wait that
    // `waited` measures; others are closed unread.
    QTcpSocket* nextDeviceConnection(const QElapsedTimer& waited);
    // Reads one block from the data channel into `data` (at most expectedSize + 1 bytes of each
    // connection); true when exactly expectedSize bytes came. A block that `isAnswer` refuses
    // is dropped and the wait goes on for the next connection, within the same connection
    // wait (null: the first block is the answer).
    bool readAnswer(QByteArray& data, int expectedSize,
                    const std::function<bool(const QByteArray&)>& isAnswer);
    // Only a block of that size answers a list or record request: one of another size was
    // meant for another command.
    static std::function<bool(const QByteArray&)> sizeIs(int size);
    // Sends the fetch of slot n and reads its block into receivedData, `isAnswer` telling it
    // from the blocks to drop.
    bool fetchRecord(uint n, bool intensity,
                     const std::function<bool(const QByteArray&)>& isAnswer);
    // One warning line for a record that was not transferred, or not only transferred.
    void logImportFailure(uint n, const QString& reason) const;

    SQL_tools* tools;
    QUdpSocket* sendSocket;
    QUdpSocket* discoverySocket;
    QTcpServer* dataServer;
    uint idFiche = 0;
    uint idUser = 0;
    uint idCloudSociete = 0;
    QString nomSociete;
    uint idCloudUser = 0;
    bool deleteMode = false;
    QString identificationText;
    quint16 m_commandPort;
    QString m_listenError;
    bool m_busy = false;
};
