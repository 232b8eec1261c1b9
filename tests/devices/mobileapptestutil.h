/*
 * Makes JPEG pictures in memory, finds ports, writes files and records log output. LogCapture
 * keeps its lines, its mutex and the former handler in function-local statics, because a Qt
 * message handler is a plain function with no object behind it; captures therefore share one list,
 * and constructing a new one empties it.
 */
#pragma once

// Helpers shared by the photo server and photo-set picker tests.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QStringList>
#include <QTcpServer>
#include <QUdpSocket>

#include <mutex>

namespace MobileAppTest {

inline QByteArray jpeg(int width, int height, QColor colour = QColor(200, 80, 40))
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    return bytes;
}

inline QSize decodedSize(const QByteArray& bytes)
{
    return QImage::fromData(bytes, "JPG").size();
}

// A discovery port whose upload port (one above) is free too, both on loopback.
inline int freePortPair()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QUdpSocket udp;
        if (!udp.bind(QHostAddress(QHostAddress::LocalHost), 0))
            continue;
        const int port = udp.localPort();
        // 65535 is the highest port, so no upload port could follow it.
        if (port >= 65535)
            continue;
        QTcpServer tcp;
        // The UDP socket is still open here, so both ports were free at the same moment. Both
        // sockets close on return, which leaves the pair for the caller to bind.
        if (tcp.listen(QHostAddress::LocalHost, quint16(port + 1)))
            return port;
    }
    return 0;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Collects the program's log lines for the lifetime of the object.
class LogCapture
{
public:
    LogCapture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
        previous() = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(previous()); }

    QStringList all() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return lines();
    }
    bool contains(const QString& line) const { return all().contains(line); }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        {
            std::lock_guard<std::mutex> lock(mutex());
            lines().append(text);
        }
        // Debug lines are recorded but not passed on; other types also reach the former handler.
        // The lock is already released, so a handler that logs in turn does not deadlock.
        if (type != QtDebugMsg && previous())
            previous()(type, context, text);
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
};

} // namespace MobileAppTest
