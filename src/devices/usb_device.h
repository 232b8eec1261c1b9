#pragma once

#include "d2xx.h"
#include "devicerecord.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class SQL_tools;
class shade_guide;

// The measuring device over USB: five primitives over the D2XX-shaped layer, the device's
// command protocol (one command byte, optionally a record number; fixed-size replies), the
// small queries, the record exchange and the shade-guide upload. Interface thread only:
// every call blocks while the device answers.
class usb_device : public QObject
{
    Q_OBJECT
public:
    // Over the program's libftdi1 backend.
    explicit usb_device(SQL_tools* tools, QObject* parent = nullptr);
    // Over the given backend (not owned).
    usb_device(SQL_tools* tools, d2xx::Backend* backend, QObject* parent = nullptr);
    ~usb_device() override;

    // Descriptions accepted, in the order they are tested on each list node.
    static const char* const ACCEPTED_DESCRIPTIONS[3];
    // Timed reads (home screen, record list).
    static constexpr quint32 TIMED_READ_MS = 2000;
    // Every read of a record download: a plane of 220,000 bytes comes well within it.
    static constexpr quint32 DOWNLOAD_READ_MS = 10000;
    // A deletion is acknowledged within this time, or the link counts as broken.
    static constexpr int ACK_DEADLINE_MS = 10000;
    static constexpr int ACK_POLL_MS = 10;
    // The fixed wait before the replies of the small queries are taken.
    static constexpr int QUERY_WAIT_MS = 500;
    static constexpr int SERIAL_LENGTH = 13;
    static constexpr int VERSION_REPLY = 50;
    static constexpr int NAME_LENGTH = 25;

    bool open();
    d2xx::Status close();
    bool tx_data(const unsigned char* data, unsigned short count);
    // Reads what is queued, at most `room` bytes; returns the number of bytes copied.
    unsigned short rx_data(unsigned char* buffer, unsigned short room = 1);
    bool grab_1_octet(unsigned char* buffer);
    bool grab_octets(unsigned char* buffer, int count);
    // Read under the time-outs in force; returns the number of bytes received.
    quint32 read_octets(unsigned char* buffer, int count);

    bool isChromalyneOnPrincipalScreen();
    bool checkIfNewQY();
    QString readSerialNumber();
    QString getVersionMachine();
    // The firmware version text of the version answer: its first `length` bytes as Latin-1
    // characters, bytes that did not arrive counting as 0.
    static QString versionText(const QByteArray& reply, int length = 31);
    // The device's name as the picker shows it: 25 bytes taken after the wait.
    QByteArray readDeviceName();

    static void uncompressData(unsigned char* packed, unsigned char* out);

    // The record list as the device sends it: its clock (5 bytes), four user names, then the
    // entries.
    static constexpr int LIST_SIZE =
        5 + 4 * devicerecord::TEXT_FIELD + devicerecord::LIST_SLOTS * devicerecord::LIST_ENTRY;
    // Decodes a list of LIST_SIZE bytes; returns the occupied slots in acquisition time order.
    static QVector<int> decodeRecordList(const QByteArray& list, QString users[4],
                                         devicerecord::ListEntry entries[devicerecord::LIST_SLOTS]);

    // The record exchange (usb_import.cpp).
    void getListeFicheSurEmbarque(uint idFiche, uint idUser, uint idCloudSociete,
                                  QString nomSociete, uint idCloudUser, bool deleteMode);
    // Downloads, stores and deletes one record. With `expected` (its list entry), a record
    // whose patient name or acquisition time differ from the entry's is not that slot's: it
    // is neither stored nor deleted.
    unsigned char grab_fiche(uint idFiche, uint idUser, uint idCloudSociete, QString nomSociete,
                             uint idCloudUser, unsigned char record,
                             const devicerecord::ListEntry* expected = nullptr);

    // The shade-guide frame for the device (usb_shadeguide.cpp) and its upload.
    static constexpr int FRAME_SIZE = 521;
    static QByteArray shadeGuideFrame(const shade_guide& guide, bool isNew);
    bool shadeGuideChange(shade_guide guide, bool isNew);

    d2xx::Status lastStatus() const { return m_lastStatus; }
    // The UTC clock the device's clock is compared with (the system's unless set).
    void setUtcClock(std::function<QDateTime()> clock) { m_utcClock = std::move(clock); }
    // The protocol's fixed waits, on the backend's clock.
    void sleepMs(int ms);

    // Result codes of grab_fiche.
    // FICHE_NOT_STORED: not transferred (the database refused the case, the record read was
    // another slot's, one of its replies came later than the read time-out, or the device
    // refused the deletion and the case was taken back); the record stays on the device.
    // FICHE_STORED_ON_DEVICE: stored, and still on the device (or perhaps still): the user was
    // told so.
    enum : unsigned char {
        FICHE_STORED = 0,
        FICHE_LINK_FAILURE = 3,
        FICHE_NOT_STORED = 4,
        FICHE_STORED_ON_DEVICE = 5,
        FICHE_REJECTED = 255
    };
    // The device's answer to a deletion that went through.
    static constexpr unsigned char ACK = 0x06;

    // Waits for the cloud log jobs this link started (they run on connections of their own).
    void waitForJobs();

signals:
    void loadingStart();
    void loadingInc(int);
    void loadingSet(int);
    void loadingStop();
    void reloadFicheApresAjoutProthese(uint);
    void loadingText(QString);
    void build_fiche_list(QString);
    void setUiActive();
    void setUiInactive();

private:
    bool sendCommand(unsigned char command, unsigned char record);
    bool sendCommand(unsigned char command);
    // Drops what the device sent and nobody read: a late or repeated reply is not the answer
    // to the next command.
    void purgeReceived();
    // What one command of a download brought.
    enum class Reply { Whole, Late, LinkLost };
    // Sends a download command and reads its reply of `size` bytes into `into`, under the
    // time-outs in force. A reply that does not come whole, the link still up, is late: what
    // is still to come of it lands ahead of the next command's reply, which is then taken from
    // behind it. Nothing at all after a late reply: the device answers no more.
    Reply fetchReply(unsigned char command, unsigned char record, unsigned char* into, int size);
    // Timed read (as grab_octets); the number of bytes received, -1 when the read failed.
    int timedRead(unsigned char* buffer, int count);
    // Writes "2" and reads the record list field by field into `list` (LIST_SIZE bytes).
    // Lenient: a failed clock byte or byte 51 is left at 0, shorter replies are kept as they
    // came. Whole: every field must come whole. `utcAfterClock` receives the UTC time taken
    // right after the device clock.
    bool readRecordList(QByteArray& list, bool whole, QDateTime* utcAfterClock);
    // Waits for the device's non-zero acknowledgement byte, up to the deadline; 0 when none.
    unsigned char waitAcknowledgement();
    bool deleteOnDevice(unsigned char record);
    // A deletion during an import, and what became of it.
    enum class Deletion { Done, Refused, NoAnswer, NotSent, LinkLost };
    Deletion deleteRecord(unsigned char record);
    // What a fresh record list says of the slot after a deletion that was not acknowledged.
    enum class SlotCheck { Holds, Gone, Unknown };
    SlotCheck slotStillHolds(unsigned char record, const QByteArray& patientBytes,
                             const unsigned char* timeBytes);
    void logImportFailure(unsigned char record, const QString& reason) const;
    void reportCorruptRecord(uint idCloudSociete, bool deleted);
    static void linkFailureMessage();
    void keepJob(const QFuture<void>& job);

    SQL_tools* m_tools;
    std::unique_ptr<d2xx::Backend> m_ownBackend;
    d2xx::Backend* m_backend;
    d2xx::Handle m_handle = nullptr;
    bool m_open = false;
    d2xx::Status m_lastStatus = d2xx::OK;
    int m_versionLength = 31;
    int m_lateBytes = 0; // of a late reply, still to come
    QString m_serial; // of the device of the current exchange, for the log
    QList<QFuture<void>> m_jobs;
    std::function<QDateTime()> m_utcClock = [] { return QDateTime::currentDateTimeUtc(); };
};
