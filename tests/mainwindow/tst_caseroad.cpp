// The road of one case through the program's windows, as its users take it: two installations
// of the whole program (a practice and a laboratory), each a process of its own
// (mainwindow_roadinstallation) with its own HOME, its own database server and its own time
// zone, sharing the cloud test server, the test object store and the test mail server; the
// measurements come from the Wi-Fi device simulator. Every step presses the buttons a user
// presses and checks what the user sees; the end checks what the servers still hold.
#include "builtguides.h"
#include "casefixture.h"
#include "demoshades.h"
#include <roadinstallation.h>
#include <shade_guide.h>

#include <cloudpassword.h>
#include <ownermodes.h>
#include <storage_tools.h>
#include <storetestenv.h>
#include <tovik_globals.h>

#include <QDirIterator>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

quint16 freeTcp()
{
    QTcpServer s;
    s.listen(QHostAddress::Any, 0); // the scope the Wi-Fi link's data server listens on
    return s.serverPort();
}

quint16 freeUdp()
{
    QUdpSocket s;
    s.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return s.localPort();
}

// A cloud password as the first-start dialog takes it: twenty upper-case letters and digits.
QString newPassword()
{
    const QString digits = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString p;
    for (int i = 0; i < 20; ++i)
        p += digits.at(int(QRandomGenerator::global()->bounded(digits.size())));
    return p;
}

QString app()
{
    return QCoreApplication::applicationDirPath();
}

QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList pdfsUnder(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    found.sort();
    return found;
}

QStringList texts(const QJsonValue& boxes, const char* field)
{
    QStringList out;
    for (const QJsonValue& b : boxes.toArray())
        out << b.toObject().value(QLatin1String(field)).toString();
    return out;
}

// One installation: its HOME, its settings, its process and the command lines to it.
class Installation
{
public:
    Installation(const QString& name, const QString& timeZone) : m_name(name), m_timeZone(timeZone) {}
    ~Installation() { stop(); }

    QString home() const { return m_home.path(); }
    QString documents() const { return m_home.path() + QStringLiteral("/Documents/CHROMALYNE"); }

    // Writes the settings file of the program in this HOME: every service on loopback.
    void configure(const QVariantMap& own)
    {
        QDir(home()).mkpath(QStringLiteral("Documents"));
        QSettings s(home() + QStringLiteral("/.config/Tovik/CHROMALYNE.conf"), QSettings::IniFormat);
        const QString ca = env("CHROMALYNE_TEST_CA_CERT");
        s.setValue(QStringLiteral("Database/localPort"), freeTcp());
        s.setValue(QStringLiteral("Cloud/productionHost"), env("CHROMALYNE_TEST_CLOUD_HOST"));
        s.setValue(QStringLiteral("Cloud/testHost"), env("CHROMALYNE_TEST_CLOUD_HOST"));
        s.setValue(QStringLiteral("Cloud/port"), env("CHROMALYNE_TEST_CLOUD_PORT").toInt());
        s.setValue(QStringLiteral("Cloud/database"), DbFixture::cloudDatabase());
        s.setValue(QStringLiteral("Cloud/sslCa"), ca);
        s.setValue(QLatin1String(StorageSettings::HOST), StoreTestEnv::httpsHost());
        s.setValue(QLatin1String(StorageSettings::SERVICE_ACCOUNT), env("CHROMALYNE_TEST_STORE_ACCESS_ID"));
        s.setValue(QLatin1String(StorageSettings::KEY_FILE), env("CHROMALYNE_TEST_STORE_KEY"));
        s.setValue(QLatin1String(StorageSettings::KEY_PASSPHRASE), env("CHROMALYNE_TEST_STORE_PASSPHRASE"));
        s.setValue(QLatin1String(StorageSettings::CA_CERTIFICATES), ca);
        s.setValue(QLatin1String(StorageSettings::TRANSFER_TIMEOUT_MS), 60000);
        s.setValue(QLatin1String(StorageSettings::UPDATE_PUBLIC_KEY), env("CHROMALYNE_TEST_UPDATE_PUBKEY"));
        s.setValue(QStringLiteral("SMTP/portTls"), env("CHROMALYNE_TEST_SMTP_PORT_TLS").toInt());
        s.setValue(QStringLiteral("SMTP/portStartTls"), env("CHROMALYNE_TEST_SMTP_PORT_STARTTLS").toInt());
        s.setValue(QStringLiteral("SMTP/caCertificates"), ca);
        s.setValue(QStringLiteral("NotificationMail/server"), QStringLiteral("127.0.0.1"));
        s.setValue(QStringLiteral("NotificationMail/address"), env("CHROMALYNE_TEST_SMTP_USER"));
        s.setValue(QStringLiteral("NotificationMail/password"), env("CHROMALYNE_TEST_SMTP_PASSWORD"));
        s.setValue(QStringLiteral("Internet/checkUrl"), env("CHROMALYNE_TEST_INTERNET_URL"));
        s.setValue(QStringLiteral("MobileApp/port"), freeTcp());
        s.setValue(QStringLiteral("MobileApp/bindAddress"), QStringLiteral("127.0.0.1"));
        s.setValue(QStringLiteral("wifiDevice/targetAddress"), QStringLiteral("127.0.0.1"));
        s.setValue(QStringLiteral("wifiDevice/commandPort"), freeUdp());
        s.setValue(QStringLiteral("wifiDevice/answerPort"), freeUdp());
        s.setValue(QStringLiteral("wifiDevice/dataPort"), freeTcp());
        for (auto it = own.cbegin(); it != own.cend(); ++it)
            s.setValue(it.key(), it.value());
        s.sync();
    }

    bool start()
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("HOME"), home());
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
        e.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
        e.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
        e.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home() + QStringLiteral("/Documents"));
        e.insert(QStringLiteral("TZ"), m_timeZone);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
        m_process.setProcessEnvironment(e);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardErrorFile(home() + QStringLiteral("/stderr.log"));
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/mainwindow_roadinstallation"),
                        QStringList());
        return m_process.waitForStarted(10000) && answer(60000).value("ready").toBool();
    }

    // The next answer line, or an object with "error".
    QJsonObject answer(int timeoutMs = 240000)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith("@road "))
                    return QJsonDocument::fromJson(line.mid(6)).object();
            }
            if (m_process.state() != QProcess::Running)
                return QJsonObject{{"error", m_name + " ended: " + tail()}};
            if (t.elapsed() > timeoutMs)
                return QJsonObject{{"error", m_name + " gave no answer in time: " + tail()}};
            m_process.waitForReadyRead(200);
        }
    }

    QJsonObject call(const QStringList& command, int timeoutMs = 240000)
    {
        QElapsedTimer wall;
        wall.start();
        m_process.write((command.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
        QJsonObject r = answer(timeoutMs);
        qInfo().noquote() << QStringLiteral("%1 %2: %3 ms in the program, %4 ms for the test")
                                 .arg(m_name, command.value(0))
                                 .arg(r.value("ms").toDouble())
                                 .arg(wall.elapsed());
        if (!r.value("ok").toBool())
            qWarning().noquote() << m_name << QJsonDocument(r).toJson(QJsonDocument::Compact);
        else if (qEnvironmentVariableIsSet("CHROMALYNE_ROAD_ANSWERS"))
            qInfo().noquote() << QJsonDocument(r).toJson(QJsonDocument::Compact);
        return r;
    }

    // Closes the program as its user does; true when it ended well.
    bool stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(120000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return false;
        }
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    QString tail() const
    {
        QFile f(m_home.path() + QStringLiteral("/stderr.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(4000)) : QString();
    }

    bool sanitizerClean() const
    {
        QFile f(m_home.path() + QStringLiteral("/stderr.log"));
        if (!f.open(QIODevice::ReadOnly))
            return true;
        const QByteArray all = f.readAll();
        return !all.contains("ERROR: AddressSanitizer") && !all.contains("runtime error:");
    }

private:
    QString m_name;
    QString m_timeZone;
    QTemporaryDir m_home;
    QProcess m_process;
};

QJsonObject tileOf(const QJsonObject& answer, uint idFiche)
{
    for (const QJsonValue& t : answer.value("tiles").toArray())
        if (uint(t.toObject().value("idFiche").toDouble()) == idFiche)
            return t.toObject();
    return QJsonObject();
}

QString joined(const QJsonValue& list)
{
    QStringList out;
    for (const QJsonValue& v : list.toArray())
        out << v.toString();
    return out.join(QLatin1Char(' '));
}

QString strayBoxes(const QJsonObject& answer)
{
    QStringList stray;
    for (const QJsonValue& b : answer.value("boxes").toArray()) {
        const QJsonObject o = b.toObject();
        if (o.value("unexpected").toBool() || !o.value("answered").toBool())
            stray << o.value("class").toString() + " \"" + o.value("title").toString() + "\" "
                         + o.value("text").toString();
    }
    return stray.join('\n');
}

} // namespace

#define STEP_OK(r) QVERIFY2((r).value("ok").toBool(), QJsonDocument(r).toJson(QJsonDocument::Compact).constData())
// Every box of the step was one the step expected and answered.
#define NO_STRAY_BOX(r) QVERIFY2(strayBoxes(r).isEmpty(), qPrintable(strayBoxes(r)))

class TestCaseRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void oneCaseFromTheDeviceToTheArchive();

private:
    QVariant cloudScalar(const QString& sql, const QVariantList& values = {});
    bool account(const QString& login, const QString& password);

    QSqlDatabase cloud;
    std::unique_ptr<Installation> practice;
    std::unique_ptr<Installation> lab;
    QProcess device;
};

void TestCaseRoad::initTestCase()
{
    for (const char* v : {"CHROMALYNE_TEST_CLOUD_PORT", "CHROMALYNE_TEST_CLOUD_SOCKET", "CHROMALYNE_TEST_SMTP_MAILDIR",
                          "CHROMALYNE_TEST_INTERNET_URL"})
        if (env(v).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is not set: the test servers are not running; run the tests "
                                            "through tools/run-tests.sh")
                                 .arg(QLatin1String(v))));
    const QString missing = StoreTestEnv::missing();
    if (!missing.isEmpty())
        QFAIL(qPrintable(missing));
    // Beside the installations' program, only what the build installs: its database archive and
    // its demonstration shade guide, fresh (a run rewrites the guide from the cloud).
    QVERIFY(installBuiltGuides());
    QVERIFY(QFileInfo::exists(app() + QStringLiteral("/BDD.zip")));

    cloud = Road::cloudAdmin(QStringLiteral("caseroad_admin"));
    QVERIFY2(cloud.isOpen(), qPrintable(cloud.lastError().text()));
    QSqlQuery q(cloud);
    for (const char* table : {"fiche", "commandes", "societe", "utilisateur", "societeData", "collaboration",
                              "notification", "changelog", "Logiciel_version", "shadeGuides"})
        QVERIFY2(q.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))), qPrintable(q.lastError().text()));
    // The cloud publishes the guides the local cloud publishes: the installed copy and a newer one.
    for (const DemoShades::CloudRow& row : DemoShades::cloudRows()) {
        q.prepare(QStringLiteral("INSERT INTO shadeGuides (version, nom, date, data) VALUES (?, ?, ?, ?)"));
        q.addBindValue(row.version);
        q.addBindValue(row.name);
        q.addBindValue(row.date);
        q.addBindValue(row.data);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
}

void TestCaseRoad::cleanupTestCase()
{
    if (practice)
        practice->stop();
    if (lab)
        lab->stop();
    if (device.state() != QProcess::NotRunning) {
        device.terminate();
        if (!device.waitForFinished(10000))
            device.kill();
    }
    // Other programs started against the cloud test server must not fetch these guides.
    if (cloud.isOpen())
        QSqlQuery(cloud).exec(QStringLiteral("DELETE FROM shadeGuides"));
    cloud.close();
}

QVariant TestCaseRoad::cloudScalar(const QString& sql, const QVariantList& values)
{
    return Road::scalar(cloud, sql, values);
}

// The company's cloud account, as the service creates it.
bool TestCaseRoad::account(const QString& login, const QString& password)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Z0-9-]{16}$"));
    const QString derived = CloudPassword::derive(password);
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]+$"));
    if (!valid.match(login).hasMatch() || !hex.match(derived).hasMatch())
        return false;
    QSqlQuery q(cloud);
    const QString who = QStringLiteral("'%1'@'%'").arg(login);
    return q.exec(QStringLiteral("CREATE OR REPLACE USER %1 IDENTIFIED BY '%2'").arg(who, derived))
           && q.exec(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON `%1`.* TO %2")
                         .arg(DbFixture::cloudDatabase(), who));
}

void TestCaseRoad::oneCaseFromTheDeviceToTheArchive()
{
    // The two company accounts, typed at the first start as the dialog's mask shows them.
    const QString practiceKeys = QStringLiteral("0ROADT00000001"), labKeys = QStringLiteral("1ROADT00000002");
    const QString practiceLogin = QStringLiteral("0ROA-DT-00000001"), labLogin = QStringLiteral("1ROA-DT-00000002");
    const QString practicePassword = newPassword(), labPassword = newPassword();
    QVERIFY(account(practiceLogin, practicePassword));
    QVERIFY(account(labLogin, labPassword));
    const QString practiceName = QStringLiteral("Cabinet du Parc");
    const QString labName = QString::fromUtf8("Laboratoire Étoile");

    // The simulated device, on loopback ports the practice's settings point at.
    const quint16 command = freeUdp(), answerPort = freeUdp(), data = freeTcp();
    device.setProcessChannelMode(QProcess::MergedChannels);
    device.start(env("CHROMALYNE_BINARY_DIR") + QStringLiteral("/bin/chromalyne-device-sim"),
                 {QStringLiteral("--records"), QStringLiteral("2"), QStringLiteral("--format"), QStringLiteral("new"),
                  QStringLiteral("--command-port"), QString::number(command), QStringLiteral("--answer-port"),
                  QString::number(answerPort), QStringLiteral("--data-port"), QString::number(data)});
    QVERIFY(device.waitForStarted(10000));
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += device.readAll()).contains("Simulated device"), 20000);

    practice = std::make_unique<Installation>(QStringLiteral("practice"), QStringLiteral("Europe/Paris"));
    lab = std::make_unique<Installation>(QStringLiteral("laboratory"), QStringLiteral("America/New_York"));
    practice->configure(
        {{"wifiDevice/commandPort", command}, {"wifiDevice/answerPort", answerPort}, {"wifiDevice/dataPort", data}});
    lab->configure({});
    QVERIFY2(practice->start(), qPrintable(practice->tail()));
    QVERIFY2(lab->start(), qPrintable(lab->tail()));

    // First start: "Nouvelle société", the address page passed, the first user added; the
    // user page shows the company and its user.
    QJsonObject r = practice->call({"start", practiceName, practiceKeys, practicePassword, "Martin", "Paul", "Dr."});
    STEP_OK(r);
    NO_STRAY_BOX(r);
    QCOMPARE(texts(r["boxes"], "class"), (QStringList{"FirstOpen", "FirstOpenNext", "qDialogAddUser"}));
    // The start-up brought the installed guide up to date from the cloud, and says so.
    QCOMPARE(
        joined(r["notices"]),
        QString::fromUtf8("majTeintier|Gestion des teintiers :\n1 teintier(s) mis à jour;  Les modifications seront "
                          "effectives au prochain redémarage du logiciel."));
    {
        shade_guide updated;
        QCOMPARE(updated.loadShadeGuide(app() + QStringLiteral("/shade_data/") + DemoShades::fileName(), true), 1);
        QCOMPARE(updated.date, DemoShades::updateDate());
        QCOMPARE(QDir(app() + QStringLiteral("/shade_data")).entryList(QDir::Files),
                 QStringList{DemoShades::fileName()});
    }
    QCOMPARE(r["company"].toString(), practiceName);
    QCOMPARE(r["companyLogin"].toString(), practiceLogin);
    QCOMPARE(joined(r["users"]), QStringLiteral("Dr. Martin"));
    const uint practiceId = uint(r["companyCloudId"].toDouble());
    QVERIFY(practiceId != 0);
    QCOMPARE(cloudScalar("SELECT type FROM societe WHERE idSocieteCloud = ?", {practiceId}).toString(),
             QStringLiteral("0"));

    r = lab->call({"start", labName, labKeys, labPassword, "Roux", "Claire", ""});
    STEP_OK(r);
    NO_STRAY_BOX(r);
    // Its guide (beside the same program) is current already: no notice.
    QCOMPARE(joined(r["notices"]), QString());
    QCOMPARE(joined(r["users"]), QStringLiteral("Roux"));
    const uint labId = uint(r["companyCloudId"].toDouble());
    QVERIFY(labId != 0 && labId != practiceId);
    QCOMPARE(cloudScalar("SELECT type FROM societe WHERE idSocieteCloud = ?", {labId}).toString(), QStringLiteral("1"));

    // Login: the main page with the user's head line; the user now has a cloud id.
    r = practice->call({"login", "Dr. Martin"});
    STEP_OK(r);
    NO_STRAY_BOX(r);
    QCOMPARE(r["head"].toString(), QStringLiteral("Dr. Martin Paul"));
    QVERIFY(r["userCloudId"].toDouble() != 0);
    QCOMPARE(r["tiles"].toArray().size(), 0);
    r = lab->call({"login", "Roux"});
    STEP_OK(r);
    NO_STRAY_BOX(r);
    const uint labUserCloudId = uint(r["userCloudId"].toDouble());
    QVERIFY(labUserCloudId != 0);
    // The laboratory wants a mail for each new order.
    const QString labMail = QStringLiteral("commandes@laboratoire-etoile.test");
    r = lab->call({"alerts", labMail});
    STEP_OK(r);
    NO_STRAY_BOX(r);
    QCOMPARE(r["companyMail"].toString(), labMail);
    QCOMPARE(cloudScalar("SELECT mail FROM societe WHERE idSocieteCloud = ?", {labId}).toString(), labMail);

    // Import over Wi-Fi: the device lists its two shade acquisitions; both become cases in
    // preparation (black tiles).
    QElapsedTimer road;
    road.start();
    double programMs = 0;
    r = practice->call({"import"});
    programMs += r["ms"].toDouble();
    STEP_OK(r);
    NO_STRAY_BOX(r);
    QCOMPARE(r["listed"].toString().count(QStringLiteral("Acquisition prise de teinte")), 2);
    // The device's clock is UTC; the practice lives in Paris.
    // Two acquisitions of one patient.
    QVERIFY2(r["listed"].toString().contains(QStringLiteral("patient : Louise Bernard\n\nle : 2024.03.05 10:00")),
             qPrintable(r["listed"].toString()));
    QVERIFY2(r["listed"].toString().contains(QStringLiteral("patient : Louise Bernard\n\nle : 2024.03.05 10:01")),
             qPrintable(r["listed"].toString()));
    const QJsonArray imported = r["tiles"].toArray();
    QCOMPARE(imported.size(), 2);
    for (const QJsonValue& t : imported)
        QCOMPARE(t.toObject()["colour"].toString(), QStringLiteral("black"));
    // Listed by their last change, which may fall in the same second for both.
    uint sent = 0, kept = 0;
    for (const QJsonValue& v : imported) {
        const QJsonObject t = v.toObject();
        const uint id = uint(t["idFiche"].toDouble());
        QCOMPARE(t["title"].toString(), QStringLiteral("Fiche : %1").arg(id));
        if (t["description"].toString()
            == QString::fromUtf8("Patient : Louise Bernard \nCréée le : 05/03/2024 - 10:01"))
            sent = id;
        else if (t["description"].toString()
                 == QString::fromUtf8("Patient : Louise Bernard \nCréée le : 05/03/2024 - 10:00"))
            kept = id;
    }
    QVERIFY2(sent && kept, qPrintable(QJsonDocument(imported).toJson()));
    QVERIFY(sent != kept);

    // The case opens in its window, ready to be sent once a lab is chosen.
    r = practice->call({"open", QString::number(sent)});
    programMs += r["ms"].toDouble();
    STEP_OK(r);
    NO_STRAY_BOX(r);
    QVERIFY(r["fiche"].toObject()["visible"].toBool());
    QCOMPARE(r["fiche"].toObject()["avancement"].toInt(), 0);
    // The guide menu offers the demonstration guide the build installed.
    QStringList guides;
    for (const QJsonValue& g : r["guides"].toArray())
        guides << g.toString();
    QCOMPARE(guides, QStringList{QStringLiteral("selectTeintier_0=") + DemoShades::guideName()});
    const QString guideAction = guides.last().section(QLatin1Char('='), 0, 0);
    const QString guideName = guides.last().section(QLatin1Char('='), 1);

    // Shade guide, nine zones, patient, teeth and the fixed order form.
    r = practice->call({"prepare", QString::number(sent), guideAction, "Louise", "Bernard", "11", "21", "1", "42"});
    programMs += r["ms"].toDouble();
    STEP_OK(r);
    NO_STRAY_BOX(r);
    QJsonObject f = r["fiche"].toObject();
    QCOMPARE(f["guide"].toString(), guideName);
    QVERIFY(f["nineZones"].toBool());
    QCOMPARE(f["nbZones"].toInt(), 5);
    {
        // The nine-zone map of the simulated tooth names several of the guide's shades.
        QStringList names;
        for (const QJsonValue& v : r["zoneShades"].toArray())
            names << v.toString();
        qInfo().noquote() << "nine zones:" << names.join(QLatin1Char(' '));
        QCOMPARE(names.size(), 9);
        const QSet<QString> distinct(names.begin(), names.end());
        QVERIFY2(distinct.size() >= 3 && !distinct.contains(QString()), qPrintable(names.join(QLatin1Char(' '))));
    }
    QCOMPARE(f["patient"].toString(), QStringLiteral("Louise Bernard"));
    QCOMPARE(f["idDent"].toInt(), 2111);
    QVERIFY(f["fixedFormReady"].toBool());
    QCOMPARE(f["age"].toString(), QStringLiteral("42"));
    QCOMPARE(tileOf(r, sent)["description"].toString(),
             QString::fromUtf8("Patient : Bernard\n         Louise\nCréée le : 05/03/2024 - 10:01"));

    // The lab from the favourites.
    r = practice->call({"favourite", QString::number(labId)});
    STEP_OK(r);
    r = practice->call({"lab", QString::number(sent), labName});
    programMs += r["ms"].toDouble();
    STEP_OK(r);
    NO_STRAY_BOX(r);
    QCOMPARE(r["favourites"].toArray().size(), 1);
    QVERIFY(r["favourites"].toArray()[0].toString().startsWith(labName));
    f = r["fiche"].toObject();
    QCOMPARE(f["lab"].toString(), labName);
    QCOMPARE(f["butVal"].toString(), QStringLiteral("ENVOYER\n________"));
    QCOMPARE(tileOf(r, sent)["description"].toString(),
             QString::fromUtf8("Patient : Bernard Louise\nAvec : Laboratoire Étoile\nCréée le : 05/03/2024 - 10:01"));
    const int mailsBefore = QDir(env("CHROMALYNE_TEST_SMTP_MAILDIR")).entryList({"*.eml"}, QDir::Files).size();

    // "ENVOYER" by the cloud: only the cloud is offered for a lab on the cloud; the window
    // closes, the tile turns blue once the cloud holds the order.
    // The laboratory's preferences recommend context photos, and there are none: the user
    // sends all the same.
    r = practice->call({"send", QString::number(sent), "Oui"});
    programMs += r["ms"].toDouble();
    STEP_OK(r);
    NO_STRAY_BOX(r);
    QCOMPARE(texts(r["boxes"], "text").value(0),
             QString::fromUtf8("Les champs suivants sont recommandés pour l'envoi de la fiche au laboratoire "
                               "selectionné :\n\t- Photos du patient\nVoulez-vous tout de même envoyer la fiche ?"));
    QCOMPARE(QJsonDocument(r["dialog"].toObject()).toJson(QJsonDocument::Compact),
             QByteArray(R"({"cloud":true,"mail":false,"print":false})"));
    QCOMPARE(tileOf(r, sent)["colour"].toString(), QStringLiteral("rgb(1,130,180)"));
    QCOMPARE(tileOf(r, kept)["colour"].toString(), QStringLiteral("black"));
    const uint cloudId = cloudScalar("SELECT idFicheCloud FROM fiche WHERE idCloudSociete2 = ?", {labId}).toUInt();
    QVERIFY(cloudId != 0);
    QCOMPARE(cloudScalar("SELECT etat FROM commandes WHERE idCloudFiche = ?", {cloudId}).toInt(), 1);
    for (const char* s : {"_pd", "_cd"})
        QVERIFY2(StoreTestEnv::objectExists(Tovik_Globals::ENVIRONMENT_NAME, QString::number(cloudId) + s), s);

    // The laboratory's refresh fetches the order: one tile.
    r = lab->call({"refresh"});
    programMs += r["ms"].toDouble();
    STEP_OK(r);
    NO_STRAY_BOX(r);
    {
        // The notice of the new order reached the laboratory's address through the service's
        // notification mailbox.
        QDir maildir(env("CHROMALYNE_TEST_SMTP_MAILDIR"));
        const QStringList mails = maildir.entryList({"*.eml"}, QDir::Files, QDir::Time | QDir::Reversed);
        QCOMPARE(mails.size(), mailsBefore + 1);
        QFile mail(maildir.filePath(mails.last()));
        QVERIFY(mail.open(QIODevice::ReadOnly));
        const QByteArray text = mail.readAll();
        QVERIFY2(text.contains(labMail.toUtf8()), text.left(2000).constData());
    }
    QCOMPARE(r["tiles"].toArray().size(), 1);
    const uint incoming = uint(r["tiles"].toArray()[0].toObject()["idFiche"].toDouble());
    {
        // Nobody has taken it yet: a grey tile, not to be compared, from the practice.
        const QJsonObject t = tileOf(r, incoming);
        QCOMPARE(t["colour"].toString(), QStringLiteral("grey"));
        QVERIFY(!t["compare"].toBool());
        QVERIFY2(t["description"].toString().startsWith(
                     QString::fromUtf8("Patient : Bernard Louise\nAvec : Cabinet du Parc\nCréée le : ")),
                 qPrintable(t["description"].toString()));
    }

    // Opening it asks what to do with it; accepted, it opens for work, "TERMINER" ahead.
    r = lab->call({"open", QString::number(incoming), "Accepter la commande"});
    programMs += r["ms"].toDouble();
    STEP_OK(r);
    NO_STRAY_BOX(r);
    QCOMPARE(texts(r["boxes"], "title"), QStringList{"Nouvelle commande"});
    {
        // The laboratory's preferences, stored with its settings, show the order's details.
        const QString summary = r["summary"].toString();
        QVERIFY2(summary.startsWith(QString::fromUtf8(
                     "Une commande vous a été adressée:\n\n\tSociété : Cabinet du Parc\n\tPraticien : Martin Paul\n")),
                 qPrintable(summary));
        for (const char* line :
             {"\tType de prothèse : Prothèse conjointe\n", "\tNuméro(s) dent(s) : 21\n", "\tDate de livraison : "})
            QVERIFY2(summary.contains(QString::fromUtf8(line)), qPrintable(summary));
    }
    QCOMPARE(tileOf(r, incoming)["colour"].toString(), QStringLiteral("rgb(1,130,180)"));
    f = r["fiche"].toObject();
    QCOMPARE(f["butVal"].toString(), QStringLiteral("TERMINER\n________\n\n"));
    QCOMPARE(f["patient"].toString(), QStringLiteral("Louise Bernard"));
    QCOMPARE(uint(f["idCloudFiche"].toDouble()), cloudId);
    QCOMPARE(cloudScalar("SELECT idCloudUser2 FROM fiche WHERE idFicheCloud = ?", {cloudId}).toUInt(), labUserCloudId);

    // "TERMINER": shipped, the laboratory's copy archived as PDF and gone from its list.
    r = lab->call({"ship", QString::number(incoming)});
    programMs += r["ms"].toDouble();
    STEP_OK(r);
    NO_STRAY_BOX(r);
    QCOMPARE(texts(r["boxes"], "class"), QStringList{"ShippingDateDialog"});
    QCOMPARE(r["tiles"].toArray().size(), 0);
    QCOMPARE(cloudScalar("SELECT avancement FROM fiche WHERE idFicheCloud = ?", {cloudId}).toInt(), 2);
    QCOMPARE(cloudScalar("SELECT etat FROM commandes WHERE idCloudFiche = ?", {cloudId}).toInt(), 2);

    // The practice's refresh sees the shipment: the tile turns green.
    r = practice->call({"refresh"});
    programMs += r["ms"].toDouble();
    STEP_OK(r);
    NO_STRAY_BOX(r);
    QCOMPARE(tileOf(r, sent)["colour"].toString(), QStringLiteral("rgb(17,150,12)"));

    // The practice compares its two measurements (before the archive, which takes the sent
    // one out of the local database) and writes the comparator's report.
    const QString report = practice->documents() + QStringLiteral("/comparaison.pdf");
    r = practice->call({"compare", QString::number(sent), QString::number(kept), "Louise Bernard", report});
    STEP_OK(r);
    NO_STRAY_BOX(r);
    QCOMPARE(texts(r["boxes"], "class"), (QStringList{"QInputDialog", "QFileDialog"}));
    QVERIFY(r["reportEnabled"].toBool());
    QCOMPARE(joined(r["valueTables"]), QStringLiteral("1 - 2"));
    {
        const QJsonArray captions = r["captions"].toArray();
        QCOMPARE(captions.size(), 2);
        QVERIFY2(captions[0].toString().startsWith(QStringLiteral("Acquisition 1|Patient: ")),
                 qPrintable(joined(captions)));
        QVERIFY2(captions[1].toString().startsWith(QStringLiteral("Acquisition 2|Patient: ")),
                 qPrintable(joined(captions)));
        QVERIFY2(joined(captions).contains(QStringLiteral("Bernard")), qPrintable(joined(captions)));
    }
    QCOMPARE(r["openedAfterReport"].toString(), QUrl::fromLocalFile(report).toString());
    {
        const QString text = pdfText(report);
        QVERIFY2(text.contains(QStringLiteral("Louise Bernard")), qPrintable(text.left(2000)));
    }
    const double compareMs = r["ms"].toDouble();

    // "ARCHIVER" closes the order: the case leaves the list and lives on as its PDF.
    r = practice->call({"open", QString::number(sent)});
    programMs += r["ms"].toDouble();
    STEP_OK(r);
    NO_STRAY_BOX(r);
    {
        // The caption tells when the laboratory shipped: today, as its calendar offered it.
        const QString caption = r["fiche"].toObject()["butVal"].toString();
        const QString head = QString::fromUtf8("ARCHIVER\n________\n\nCommande\nexpédiée le\n");
        QVERIFY2(caption.startsWith(head), qPrintable(caption));
        const QDate shipped = QDate::fromString(caption.mid(head.size()), QStringLiteral("dd.MM.yyyy"));
        QVERIFY2(qAbs(shipped.daysTo(QDateTime::currentDateTimeUtc().date())) <= 1, qPrintable(caption));
    }
    r = practice->call({"archive", QString::number(sent)});
    programMs += r["ms"].toDouble();
    STEP_OK(r);
    NO_STRAY_BOX(r);
    QCOMPARE(texts(r["boxes"], "title"), QStringList{"Validation"});
    QCOMPARE(r["tiles"].toArray().size(), 1);
    QCOMPARE(uint(r["tiles"].toArray()[0].toObject()["idFiche"].toDouble()), kept);
    qInfo().noquote() << QStringLiteral("road from the import to the archive: %1 ms in the programs, %2 ms in all "
                                        "(the comparison of %3 ms left out of both)")
                             .arg(programMs)
                             .arg(road.elapsed() - qint64(compareMs))
                             .arg(compareMs);

    // What the servers hold: the order's row at 3, nothing else of the case.
    QCOMPARE(cloudScalar("SELECT COUNT(*) FROM fiche").toInt(), 0);
    QCOMPARE(cloudScalar("SELECT GROUP_CONCAT(etat) FROM commandes").toString(), QStringLiteral("3"));
    QStringList left;
    QDirIterator objects(env("CHROMALYNE_TEST_STORE_DATA") + QLatin1Char('/') + Tovik_Globals::ENVIRONMENT_NAME,
                         QDir::Files);
    while (objects.hasNext())
        if (QFileInfo(objects.next()).fileName().startsWith(QString::number(cloudId) + QLatin1Char('_')))
            left << objects.fileName();
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));

    // The archive copies on both sides: the order's PDF with its patient and companies.
    const QStringList practicePdfs = pdfsUnder(practice->documents() + QStringLiteral("/Archives"));
    const QStringList labPdfs = pdfsUnder(lab->documents() + QStringLiteral("/Archives"));
    QCOMPARE(practicePdfs.size(), 1);
    QCOMPARE(labPdfs.size(), 1);
    // Both archive tabs list it.
    for (Installation* inst : {practice.get(), lab.get()}) {
        r = inst->call({"archives"});
        STEP_OK(r);
        QVERIFY(r["shown"].toBool());
        const QJsonArray entries = r["archives"].toArray();
        QCOMPARE(entries.size(), 1);
        const QString pdf = inst == practice.get() ? practicePdfs.first() : labPdfs.first();
        QVERIFY2(entries[0].toString().endsWith(QFileInfo(pdf).fileName()), qPrintable(entries[0].toString()));
    }
    for (const QString& pdf : {practicePdfs.first(), labPdfs.first()}) {
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Bernard")), qPrintable(pdf + "\n" + text.left(2000)));
        QVERIFY2(text.contains(labName), qPrintable(pdf + "\n" + text.left(2000)));
        QVERIFY2(text.contains(practiceName), qPrintable(pdf + "\n" + text.left(2000)));
    }

    QVERIFY(practice->stop());
    QVERIFY(lab->stop());
    QVERIFY2(practice->sanitizerClean(), qPrintable(practice->tail()));
    QVERIFY2(lab->sanitizerClean(), qPrintable(lab->tail()));
    // What the road left on both sides (archive PDFs, logs, the database, notifications...) is
    // each installation's user's alone.
    VERIFY_OWNER_ONLY(practice->documents());
    VERIFY_OWNER_ONLY(lab->documents());
}

QTEST_GUILESS_MAIN(TestCaseRoad)
#include "tst_caseroad.moc"
