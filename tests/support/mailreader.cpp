/*
 * Runs a Python script on a mail, given on standard input or as a path, and returns its JSON
 * output as an object.
 */
#include "mailreader.h"

#include <QJsonDocument>
#include <QProcess>

namespace MailReader {

namespace {
QJsonObject run(const QStringList& args, const QByteArray& input)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(CHROMALYNE_SOURCE_DIR "/tools/smtp/mail_to_json.py")} + args);
    if (!p.waitForStarted(10000))
        return {};
    p.write(input);
    // Signals the end of the input; a script reading up to it would otherwise wait until the
    // timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}
} // namespace

QJsonObject parse(const QByteArray& mail)
{
    return run({}, mail);
}

QJsonObject parseFile(const QString& path)
{
    return run({path}, {});
}

QByteArray unstuff(const QByteArray& data)
{
    QByteArrayList lines = data.split('\n');
    // Only one dot goes per line: "..a" becomes ".a".
    for (QByteArray& l : lines)
        if (l.startsWith('.'))
            l.remove(0, 1);
    return lines.join('\n');
}

} // namespace MailReader
