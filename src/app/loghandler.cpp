#include "loghandler.h"

#include "logtext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <cstring>

Q_LOGGING_CATEGORY(lcTerminal, "chromalyne.terminal")

namespace LogFile {

QString folder()
{
    const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    const QString base = docs.isEmpty() ? QDir::homePath() : docs.first();
    return base + QStringLiteral("/CHROMALYNE/BDD/");
}

QString filePath()
{
    return folder() + QStringLiteral("qy.log");
}

QString previousFilePath()
{
    return filePath() + QStringLiteral(".1");
}

bool forTerminal(QtMsgType type, const char* category)
{
    const char* name = category ? category : "";
    if (std::strcmp(name, lcTerminal().categoryName()) == 0)
        return true;
    switch (type) {
    case QtCriticalMsg:
    case QtFatalMsg:
        return std::strcmp(name, "js") != 0;
    case QtWarningMsg:
        return std::strcmp(name, "js") != 0 && std::strncmp(name, "qt.", 3) != 0;
    case QtDebugMsg:
    case QtInfoMsg:
        break;
    }
    return false;
}

} // namespace LogFile

namespace {

QMutex& logMutex()
{
    static QMutex mutex;
    return mutex;
}

// Set while this thread is inside the handler: a message raised by the toolkit from
// within (a file that failed to open, say) goes to standard error instead of back in.
thread_local bool insideHandler = false;

// Entries held while the folder is missing (see holdWhileFolderMissing); past the cap the
// handler creates the folder as usual.
bool holding = false;
QByteArray held;
constexpr int HELD_CAP = 1 << 20;

// The log becomes the previous log in one rename. When it cannot be kept (the previous log's
// name is taken by something that cannot be removed), it is emptied instead: the limit holds.
void rotate()
{
    const QString log = LogFile::filePath();
    const QString previous = LogFile::previousFilePath();
    QFile::remove(previous);
    if (QFile::rename(log, previous))
        return;
    QFile file(log);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.close();
}

void writeToFile(const QByteArray& entry)
{
    const QString dir = LogFile::folder();
    if (holding) {
        if (!QDir(dir).exists() && held.size() + entry.size() <= HELD_CAP) {
            held += entry;
            return;
        }
        holding = false;
        const QByteArray before = held + entry;
        held.clear();
        writeToFile(before);
        return;
    }
    if (!QDir().mkpath(dir))
        return;
    const QFileInfo existing(LogFile::filePath());
    if (existing.exists() && existing.size() > 0
        && existing.size() + entry.size() > LogFile::SIZE_LIMIT)
        rotate();
    QFile file(LogFile::filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(entry);
    file.flush();
    file.close();
}

void writeHeld()
{
    QMutexLocker lock(&logMutex());
    if (!holding)
        return;
    holding = false;
    if (!held.isEmpty())
        writeToFile(held);
    held.clear();
}

} // namespace

void LogFile::holdWhileFolderMissing()
{
    static bool registered = false;
    QMutexLocker lock(&logMutex());
    holding = true;
    if (!registered) {
        registered = true;
        std::atexit(writeHeld);
    }
}

void myMessageOutput(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QByteArray text = LogText::cutUtf8(message.toUtf8(), LogFile::MAX_MESSAGE_BYTES);
    if (insideHandler) {
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        std::fputc('\n', stderr);
        return;
    }
    insideHandler = true;
    {
        QMutexLocker lock(&logMutex());
        const QByteArray stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8();
        writeToFile(stamp + " - " + text + '\n');
        if (LogFile::forTerminal(type, context.category)) {
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
    }
    insideHandler = false;
}
