#pragma once

// Runs the main window's probe (the program as the entry point starts it, with a recorder) as
// a child process over the test's HOME, with the program's own database server: the fixture
// stops its server before each run, since the program starts and stops it itself.

#include <dbfixture.h>
#include <localdbserver.h>
#include <societefixture.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

struct ProbeRun
{
    int exitCode = -1;
    bool finished = false;
    QJsonObject report;
    QString output; // standard error and output of the child
};

class StartupWorld
{
public:
    explicit StartupWorld(DbFixture& fx) : m_fx(fx) {}

    // A port nothing listens on, from below the range outgoing connections take: a server may
    // start on it (DbFixture::freePort).
    static quint16 freePort() { return quint16(DbFixture::freePort()); }

    // Free ports for the photo server (discovery on p, uploads on p + 1) and the Wi-Fi link,
    // bound to loopback, from the ports no outgoing connection takes (DbFixture::freePorts).
    static void isolatePeers()
    {
        const QList<int> photo = DbFixture::freePorts(2);
        DbFixture::setSetting(QStringLiteral("MobileApp/port"), photo.value(0));
        DbFixture::setSetting(QStringLiteral("MobileApp/bindAddress"), QStringLiteral("127.0.0.1"));
        DbFixture::setSetting(QStringLiteral("wifiDevice/commandPort"), DbFixture::freePort());
        DbFixture::setSetting(QStringLiteral("wifiDevice/answerPort"), DbFixture::freePort());
        DbFixture::setSetting(QStringLiteral("wifiDevice/dataPort"), DbFixture::freePort());
    }

    // The fixture's server up again, with its own connection renewed.
    bool serverUp()
    {
        if (!m_fx.server().isRunning() && !m_fx.server().start())
            return false;
        QSqlDatabase db = m_fx.local();
        db.close();
        return db.open();
    }

    void serverDown()
    {
        if (!m_fx.server().isRunning())
            return;
        m_fx.local().close();
        m_fx.server().stop();
    }

    // Empties the local company and user tables; with `company`, seeds one company (not on
    // the cloud) and the given users (surname, first name, title), oldest first.
    bool seed(bool company, const QList<QStringList>& users = {})
    {
        if (!serverUp())
            return false;
        m_fx.clearLocal({"fiche", "societe", "utilisateur", "societeData", "contact"});
        // No software update or cloud notice waits on the cloud: their offers would come first.
        if (m_fx.cloudOk())
            m_fx.clearCloud({"notification", "changelog", "Logiciel_version"});
        if (!company)
            return true;
        const uint id = SocieteFixture::seedLocalCompany(m_fx, DbFixture::cloudLogin(), DbFixture::cloudPassword(),
                                                         {{"nom", "Cabinet Lumière"}, {"nb_util", users.size()}});
        if (!id)
            return false;
        QDateTime when(QDate(2020, 1, 1), QTime(8, 0));
        for (const QStringList& u : users) {
            if (!m_fx.insertLocal("utilisateur", {{"nom", u.value(0)},
                                                  {"prenom", u.value(1)},
                                                  {"telephone", u.value(2)},
                                                  {"idSociete", id},
                                                  {"date", when}}))
                return false;
            when = when.addDays(-1); // each further user is older: the page lists by date
        }
        return true;
    }

    // The probe started over the test's HOME and left running; it writes its report to
    // `reportFile`.
    static std::unique_ptr<QProcess> launch(const QString& scenario, const QString& answers, const QString& reportFile,
                                            const QMap<QString, QString>& env = {})
    {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("CHROMALYNE_PROBE_SCENARIO"), scenario);
        e.insert(QStringLiteral("CHROMALYNE_PROBE_ANSWERS"), answers);
        e.insert(QStringLiteral("CHROMALYNE_PROBE_REPORT"), reportFile);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (auto it = env.cbegin(); it != env.cend(); ++it)
            e.insert(it.key(), it.value());
        child->setProcessEnvironment(e);
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start(QStringLiteral(CHROMALYNE_BINARY_DIR "/bin/mainwindow_probe"), QStringList());
        return child;
    }

    // What a probe that ended (or was ended after `timeoutMs`) left.
    static ProbeRun finish(QProcess& child, const QString& reportFile, int timeoutMs)
    {
        ProbeRun result;
        result.finished = child.waitForFinished(timeoutMs);
        if (!result.finished) {
            child.kill();
            child.waitForFinished(5000);
        }
        result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        result.output = QString::fromUtf8(child.readAll());
        QFile f(reportFile);
        if (f.open(QIODevice::ReadOnly))
            result.report = QJsonDocument::fromJson(f.readAll()).object();
        return result;
    }

    ProbeRun run(const QString& scenario, const QString& answers, const QMap<QString, QString>& env = {},
                 int timeoutMs = 180000)
    {
        serverDown();
        isolatePeers();
        QTemporaryDir dir;
        const QString reportFile = dir.filePath(QStringLiteral("report.json"));
        const std::unique_ptr<QProcess> child = launch(scenario, answers, reportFile, env);
        return finish(*child, reportFile, timeoutMs);
    }

    static bool sanitizerClean(const ProbeRun& r)
    {
        return !r.output.contains(QLatin1String("ERROR: AddressSanitizer"))
               && !r.output.contains(QLatin1String("runtime error:"));
    }

private:
    DbFixture& m_fx;
};
