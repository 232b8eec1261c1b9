#pragma once

#include "d2xx.h"
#include "simrecord.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>

// A measuring device behind an FTDI chip, as the D2XX-shaped layer sees it: a list of chips
// (descriptions), the device's command protocol with its fixed-size replies, 40 record slots,
// faults on request and a transcript of every write that reached it. Time is simulated: read
// time-outs and the protocol's waits advance the clock instead of sleeping.
class SimUsbDevice : public d2xx::Backend
{
public:
    SimUsbDevice();

    // ---- The attached chips: their descriptions; `deviceIndex` is the measuring device,
    // the others are foreign chips that never answer.
    QVector<QByteArray> descriptions{QByteArray("CHROMALYNE")};
    int deviceIndex = 0;

    // ---- Device state
    QVector<SimRecord> records; // 40
    QString users[4];
    unsigned char clock[5] = {0, 12, 1, 1, 24};
    bool onHomeScreen = true;
    bool newFormat = true; // answer to "=" with record 0
    QByteArray serial = QByteArray("QY2400012345A");
    QByteArray version = QByteArray("CHROMALYNE FW 3.2.1 (2024-02-01)");
    QByteArray name = QByteArray("Cabinet");

    // ---- Faults
    bool silent = false;                 // accepts writes, never answers
    QSet<unsigned char> noReply;         // commands left unanswered
    QMap<unsigned char, int> shortReply; // command -> bytes actually sent
    bool openFails = false;
    QSet<unsigned char> twiceReply; // commands whose reply comes twice
    // Commands whose reply comes late: with the next write, ahead of that write's own reply.
    QSet<unsigned char> lateReply;
    // The same for some occurrences only (1-based) of a command.
    QMap<unsigned char, QSet<int>> lateReplyAt;
    QSet<int> refuseDeletion; // records whose deletion is refused (NAK, record kept)
    QSet<int> loseAck;        // records deleted without an acknowledgement
    QMap<int, int> servedAs;  // record n -> the record whose fields are sent in its place
    // Unplugged just before the given occurrence (1-based) of a command reaches the device.
    unsigned char unplugBeforeCommand = 0;
    int unplugOccurrence = 0;
    bool unplugged = false;

    // ---- What happened
    QList<QByteArray> writes; // every write that reached the device
    // Called after each write that reached the device (tests look at the screen there).
    std::function<void(const QByteArray&)> onWrite;
    QList<QByteArray> frames; // shade-guide frames received
    int endCommands = 0;
    int opens = 0;
    int closes = 0;
    bool isOpen = false;
    qint64 now = 0; // simulated milliseconds
    int openIndex() const { return m_openIndex; }
    // Bytes queued for the host and not read yet.
    QByteArray& queue() { return m_queue; }

    // Puts a record in slot n (1-based).
    void setRecord(int n, const SimRecord& record);
    // The transcript as one byte string, and the command bytes of the writes in order.
    QByteArray transcriptBytes() const;
    QByteArray commandBytes() const;
    void clearTranscript() { writes.clear(); }
    // The 4,425-byte record list.
    QByteArray recordList() const;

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
    QByteArray reply(unsigned char command, unsigned char record, const QByteArray& data);
    const SimRecord* record(unsigned char n) const;

    QByteArray m_queue;
    QByteArray m_late;         // replies held for the next write
    quint32 m_readTimeout = 0; // 0: the library's default (never expires) is simulated as 5000
    int m_clockBytesExpected = 0;
    int m_openIndex = -1;
    QMap<unsigned char, int> m_seen;
};
