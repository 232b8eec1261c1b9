#pragma once

// A practice's installation beside the laboratory of the test process: the data-level peer
// (data_roadpeer) in a process of its own, with its own HOME, its own local database server
// and its own time zone, sharing the cloud test server and the object store. The database
// connections of the program have process-wide names, so the two installations cannot share
// one process.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>

class PracticePeer
{
public:
    ~PracticePeer() { stop(); }

    // Starts the process and waits for its "ready" line; false (with why) when it did not come.
    bool start(const QString& program, const QString& timeZone)
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return fail(QStringLiteral("no free port"));
        const quint16 port = probe.serverPort();
        probe.close();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("TZ"), timeZone);
        e.insert(QStringLiteral("CHROMALYNE_TEST_LOCAL_PORT"), QString::number(port));
        e.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
        m_process.setProcessEnvironment(e);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, QStringList());
        if (!m_process.waitForStarted(10000))
            return fail(QStringLiteral("cannot start ") + program);
        const QJsonObject ready = answer(120000);
        if (!ready.value(QStringLiteral("ready")).toBool())
            return fail(QString::fromUtf8(QJsonDocument(ready).toJson(QJsonDocument::Compact)));
        return true;
    }

    // One command (fields joined by tabs) and its answer; an answer with "error" when the
    // process ended or was silent too long.
    QJsonObject call(const QStringList& command, int timeoutMs = 60000)
    {
        m_process.write((command.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
        return answer(timeoutMs);
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString why;

private:
    QJsonObject answer(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!m_process.canReadLine()) {
            if (m_process.state() != QProcess::Running)
                return QJsonObject{{QStringLiteral("error"), QStringLiteral("the practice's process ended")}};
            if (t.elapsed() > timeoutMs)
                return QJsonObject{{QStringLiteral("error"), QStringLiteral("no answer in time")}};
            m_process.waitForReadyRead(200);
        }
        return QJsonDocument::fromJson(m_process.readLine()).object();
    }

    bool fail(const QString& what)
    {
        why = what;
        return false;
    }

    QProcess m_process;
};
