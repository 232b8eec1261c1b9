#pragma once

// The test's side of a two-installation road test: each installation is a peer program
// (see roadpeer.h) started with its own time zone and local database port and driven through
// command lines; the cloud is reached as its administrator to look at what it holds.

#include <dbfixture.h>
#include <storetestenv.h>
#include <tovik_globals.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTcpServer>
#include <QtDebug>

#include <pwd.h>
#include <unistd.h>

class RoadInstallation
{
public:
    // Starts the peer program `program` (a path, or a name beside the test program).
    bool start(const QString& program, const QString& timeZone, int localPort)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("TZ", timeZone);
        e.insert("CHROMALYNE_TEST_LOCAL_PORT", QString::number(localPort));
        e.insert("QT_LOGGING_RULES", "*.debug=false");
        m_process.setProcessEnvironment(e);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString path = program.contains('/') ? program : QCoreApplication::applicationDirPath() + '/' + program;
        m_process.start(path, QStringList());
        return m_process.waitForStarted(10000);
    }

    // Starts the peer on a free local port and waits for its "ready" line; false, with why,
    // when it did not come.
    bool startReady(const QString& program, const QString& timeZone)
    {
        // Below the range outgoing connections take, so that none holds it when the server starts.
        const int port = DbFixture::freePort();
        if (port <= 0)
            return fail("no free port");
        if (!start(program, timeZone, port))
            return fail("cannot start " + program);
        const QJsonObject ready = answer(120000);
        if (!ready["ready"].toBool())
            return fail(QString::fromUtf8(QJsonDocument(ready).toJson(QJsonDocument::Compact)));
        return true;
    }

    QString why;

    // The next answer line, or an object with "error".
    QJsonObject answer(int timeoutMs = 45000)
    {
        QElapsedTimer t;
        t.start();
        while (!m_process.canReadLine()) {
            if (m_process.state() != QProcess::Running)
                return QJsonObject{{"error", "the installation's process ended"}};
            if (t.elapsed() > timeoutMs)
                return QJsonObject{{"error", "no answer in time"}};
            m_process.waitForReadyRead(200);
        }
        return QJsonDocument::fromJson(m_process.readLine()).object();
    }

    QJsonObject call(const QStringList& command, int timeoutMs = 45000)
    {
        m_process.write((command.join('\t') + '\n').toUtf8());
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

    ~RoadInstallation() { stop(); }

private:
    bool fail(const QString& what)
    {
        why = what;
        return false;
    }

    QProcess m_process;
};

namespace Road {

// Two ports for the installations' own database servers (DbFixture::freePorts).
inline QList<int> twoFreePorts()
{
    const int a = DbFixture::freePort(), b = DbFixture::freePort();
    if (a == 0 || b == 0 || a == b)
        return {};
    return {a, b};
}

// This test program's cloud database (DbFixture::prepareCloud) as its administrator, through
// the cloud test server's socket; the installations started after it share the database.
inline QSqlDatabase cloudAdmin(const QString& connectionName)
{
    return DbFixture::addCloudAdmin(connectionName);
}

// A company row of the cloud ("0" practice, "1" laboratory), with the program version it last
// ran when one is given; its id, or 0.
inline uint seedCompany(QSqlDatabase& db, const QString& login, const QString& name, const QString& type,
                        const QVariant& version = {})
{
    QSqlQuery i(db);
    i.prepare(version.isValid() ? "INSERT INTO societe (login, nom, type, version) VALUES (?, ?, ?, ?)"
                                : "INSERT INTO societe (login, nom, type) VALUES (?, ?, ?)");
    i.addBindValue(login);
    i.addBindValue(name);
    i.addBindValue(type);
    if (version.isValid())
        i.addBindValue(version);
    return i.exec() ? i.lastInsertId().toUInt() : 0u;
}

// The first value of a query with bound values, or an invalid value.
inline QVariant scalar(QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        return QVariant();
    return q.value(0);
}

// The picture objects of a cloud order still in the object store, by suffix.
inline QStringList objectsLeft(uint cloudId)
{
    QStringList left;
    for (const char* s : {"_pp", "_pd", "_cd", "_cp", "_ct1", "_ct2", "_ct3", "_ct4", "_ct5"})
        if (StoreTestEnv::objectExists(Tovik_Globals::ENVIRONMENT_NAME, QString::number(cloudId) + s))
            left << QString::fromLatin1(s);
    return left;
}

} // namespace Road

// A command that must succeed: its answer, with the answer logged when it did not.
#define CALL_OK(inst, ...)                                                                                             \
    [&]() {                                                                                                            \
        const QJsonObject r_ = (inst).call(QStringList{__VA_ARGS__});                                                  \
        if (!r_["ok"].toBool())                                                                                        \
            qWarning().noquote() << QJsonDocument(r_).toJson(QJsonDocument::Compact);                                  \
        return r_;                                                                                                     \
    }()
