#pragma once

#include "view.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QTcpSocket;

// One upload connection of the mobile app: collects the bytes until the app closes its side,
// then parses the header and the photos and hands them on with receiveViews().
class MobileAppClient : public QObject
{
    Q_OBJECT
public:
    // Limits of one connection: the app sends four camera photos, far below the size cap.
    static constexpr qint64 MAX_UPLOAD_BYTES = 64LL * 1024 * 1024;
    static constexpr int IDLE_TIMEOUT_MS = 30000;
    // Longest time one connection may take, however steadily its bytes come: without it a peer
    // that sends a byte before each idle time-out holds its upload slot for ever.
    static constexpr int UPLOAD_DEADLINE_MS = 5 * 60 * 1000;

    explicit MobileAppClient(QObject* parent = nullptr);
    ~MobileAppClient() override;

    void init(QTcpSocket* socket);

    // Tests shorten these; the program keeps the constants, the deadline may come from a setting.
    void setLimits(qint64 maxBytes, int idleTimeoutMs, int deadlineMs = UPLOAD_DEADLINE_MS);

    // Ends the upload without storing anything (limits, or the server stopping).
    void abandon(const char* reason);

    QStringList getInformations(QByteArray& data);
    QList<View> getViews(const QStringList& fields, const QByteArray& data, int offset);

signals:
    void receiveViews(QString clientName, QList<View> views);
    // The connection is over (parsed, refused or dropped); the owner may delete the client.
    void finished();

public slots:
    void finishRead();

private slots:
    void readAvailable();
    void idleTimeout();
    void deadlineReached();

private:
    void stopTimers();

    QTcpSocket* socket = nullptr;
    QByteArray m_buffer;
    QTimer m_idle;
    QTimer m_deadline;
    qint64 m_maxBytes = MAX_UPLOAD_BYTES;
    bool m_done = false;
};
