/*
 * Gathers one connection's bytes in memory and parses them once the sender stops. init() takes the
 * socket and starts both timers, readAvailable() fills m_buffer, and finishRead() splits header
 * from photos and emits receiveViews(). m_done is set by whichever ending comes first, so
 * finished() goes out at most once per init(). It is emitted as the last step, since its receiver
 * may delete the client.
 */
#include "mobileappclient.h"

#include "logtext.h"
#include "mobileappserver.h"

#include <QDebug>
#include <QTcpSocket>

MobileAppClient::MobileAppClient(QObject* parent) : QObject(parent)
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(IDLE_TIMEOUT_MS);
    connect(&m_idle, &QTimer::timeout, this, &MobileAppClient::idleTimeout);
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(UPLOAD_DEADLINE_MS);
    connect(&m_deadline, &QTimer::timeout, this, &MobileAppClient::deadlineReached);
}

MobileAppClient::~MobileAppClient()
{
    if (socket) {
        // Disconnected first, so that abort() cannot call finishRead() on an object being
        // destroyed.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void MobileAppClient::setLimits(qint64 maxBytes, int idleTimeoutMs, int deadlineMs)
{
    m_maxBytes = maxBytes;
    m_idle.setInterval(idleTimeoutMs);
    m_deadline.setInterval(deadlineMs);
}

void MobileAppClient::stopTimers()
{
    m_idle.stop();
    m_deadline.stop();
}

void MobileAppClient::init(QTcpSocket* newSocket)
{
    if (socket) {
        // Without this, closing the replaced socket could parse its partial upload through
        // finishRead().
        socket->disconnect(this);
        socket->close();
        delete socket;
    }
    socket = newSocket;
    m_buffer.clear();
    m_done = false;
    if (!socket)
        return;
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, &MobileAppClient::readAvailable);
    connect(socket, &QTcpSocket::readChannelFinished, this, &MobileAppClient::finishRead);
    // A reset connection ends without a read-channel end: parse what came all the same.
    connect(socket, &QTcpSocket::disconnected, this, &MobileAppClient::finishRead);
    // The listener deletes its connections when the server stops: the upload is lost.
    connect(socket, &QObject::destroyed, this, [this]() {
        // Cleared even after a finished upload, so that later calls and the destructor do not
        // touch a deleted socket.
        socket = nullptr;
        if (!m_done) {
            m_done = true;
            stopTimers();
            emit finished();
        }
    });
    m_idle.start();
    m_deadline.start();
    // Bytes that came before the connections were made raise no new readyRead by themselves.
    if (socket->bytesAvailable() > 0)
        readAvailable();
}

void MobileAppClient::readAvailable()
{
    if (m_done || !socket || !socket->isOpen())
        return;
    // Only the idle timer restarts; the deadline keeps running from init().
    m_idle.start();
    // Checked before reading, so the buffer never passes the limit: with 100 bytes of room left,
    // 100 are taken and 101 end the upload.
    const qint64 room = m_maxBytes - m_buffer.size();
    if (socket->bytesAvailable() > room) {
        abandon("Upload too large, connection closed");
        return;
    }
    m_buffer.append(socket->readAll());
}

void MobileAppClient::idleTimeout()
{
    abandon("Upload idle for too long, connection closed");
}

void MobileAppClient::deadlineReached()
{
    abandon("Upload not finished in time, connection closed");
}

void MobileAppClient::abandon(const char* reason)
{
    if (m_done)
        return;
    // Set before abort(), whose disconnected signal would otherwise make finishRead() handle the
    // upload as complete.
    m_done = true;
    stopTimers();
    m_buffer.clear();
    qDebug().noquote() << QString::fromLatin1(reason);
    if (socket)
        socket->abort();
    emit finished();
}

void MobileAppClient::finishRead()
{
    if (m_done)
        return;
    // Fetches the last bytes, and may itself abandon the upload over the size limit, hence the
    // second test of m_done.
    readAvailable();
    if (m_done)
        return;
    m_done = true;
    stopTimers();

    QByteArray data;
    data.swap(m_buffer);
    const QStringList fields = getInformations(data);
    if (fields.size() < 4) {
        qDebug() << "Invalid query data : missing fields";
    } else {
        qDebug().noquote() << "Client name is " + LogText::cut(fields.at(1));
        const int offset = data.indexOf(MobileAppServer::QUERY_END.toLatin1()) + 3;
        const QList<View> views = getViews(fields, data, offset);
        emit receiveViews(fields.at(1), views);
    }
    if (socket)
        socket->disconnectFromHost();
    emit finished();
}

QStringList MobileAppClient::getInformations(QByteArray& data)
{
    // Searched in the raw bytes, since photo data follows the mark; a mark at 0 means an empty
    // header and is refused like a missing one.
    const int end = data.indexOf(MobileAppServer::QUERY_END.toLatin1());
    if (end <= 0)
        return {};
    QByteArray header = data.left(end);
    const int zero = header.indexOf('\0');
    if (zero >= 0)
        header.truncate(zero);
    const QString text = QString::fromUtf8(header);
    if (!text.startsWith(MobileAppServer::QUERY_SEND_DATA)) {
        qDebug() << "Invalid query data";
        return {};
    }
    // Empty parts are kept so that an empty photo name does not shift the names and lengths after
    // it.
    return text.split(MobileAppServer::QUERY_SEPERATOR, Qt::KeepEmptyParts);
}

QList<View> MobileAppClient::getViews(const QStringList& fields, const QByteArray& data, int offset)
{
    QList<View> views;
    qint64 position = offset;
    for (int i = 2; i + 1 < fields.size(); i += 2) {
        qDebug().noquote() << "Read image " + LogText::cut(fields.at(i)) + " length is "
                                  + LogText::cut(fields.at(i + 1));
        bool ok = false;
        const qint64 length = fields.at(i + 1).toLongLong(&ok, 10);
        // Lengths come from the peer: each must fit in what is left of the body.
        const qint64 remaining = qMax<qint64>(0, data.size() - position);
        // With offset 100, lengths 50 and 30 and 170 bytes of data, the first photo takes bytes
        // 100 to 149; then 20 bytes remain, so the second ends the loop and one view is returned.
        if (!ok || length < 0 || length > remaining) {
            qDebug() << "Invalid file size";
            break;
        }
        views.append(View(fields.at(i), data.mid(int(position), int(length))));
        position += length;
    }
    return views;
}
