// tools/local-cloud.sh as a person runs it: every service answers at the addresses of the
// settings it writes, which only their owner reads, a second start is refused, a signal stops
// every process it started, frees every port and removes its lock, and no lock of another user
// blocks a start.

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Away from the ports of the test servers that run beside this test, and shifted with them, so
// that suites of two checkouts run side by side.
const QString kOffset = QString::number(750 + qEnvironmentVariableIntValue("CHROMALYNE_TEST_PORT_OFFSET"));

QString script()
{
    return QStringLiteral(CHROMALYNE_SOURCE_DIR "/tools/local-cloud.sh");
}

// A server's port at the offset of this test, from the one table of ports the script uses.
int portOf(const QString& server)
{
    QProcess bash;
    bash.start("bash", {"-c", ". \"$0\" && chromalyne_port \"$1\" \"$2\"",
                        QStringLiteral(CHROMALYNE_SOURCE_DIR "/tools/testenv/ports.sh"), server, kOffset});
    if (!bash.waitForFinished(10000) || bash.exitCode() != 0)
        return 0;
    return bash.readAllStandardOutput().trimmed().toInt();
}

// Processes whose environment carries the mark (the script and everything it started).
QList<int> markedProcesses(const QByteArray& mark)
{
    QList<int> pids;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile env("/proc/" + entry + "/environ");
        if (env.open(QIODevice::ReadOnly) && env.readAll().split('\0').contains(mark))
            pids << pid;
    }
    return pids;
}

bool portOpen(int port)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    const bool open = s.waitForConnected(2000);
    s.abort();
    return open;
}

// The first line a server says after connecting (the SMTP greeting, the database handshake).
QByteArray greeting(QTcpSocket& s)
{
    if (!s.waitForReadyRead(10000))
        return QByteArray();
    return s.readAll();
}

// Reads what the server says until it has said `word` (or gives up).
bool says(QTcpSocket& s, const QByteArray& word)
{
    QByteArray seen;
    for (int i = 0; i < 100 && !seen.contains(word); ++i) {
        s.waitForReadyRead(100);
        seen += s.readAll();
    }
    return seen.contains(word);
}

// Stops the script the way a person would when a check fails half-way, so that no server
// outlives the test.
struct StopOnExit
{
    QProcess& script;
    ~StopOnExit()
    {
        if (script.state() != QProcess::NotRunning) {
            ::kill(pid_t(script.processId()), SIGTERM);
            script.waitForFinished(60000);
        }
    }
};

// The permission bits of a file, or -1 when it is not there.
int modeOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// The user that owns the files this test leaves as another user's: nobody.
constexpr uid_t kOtherUser = 65534;

// A lock file another user's run left behind. Root gives it to that user; any other user, who
// cannot, makes it one of its own that it cannot write, which it cannot open either.
bool plantForeignLock(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("pid 1, folder /nonexistent\n") <= 0)
        return false;
    f.close();
    if (::getuid() == 0)
        return ::chown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser) == 0;
    return f.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}

QSslConfiguration trusting(const QString& caFile)
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(QSslCertificate::fromPath(caFile, QSsl::Pem));
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return conf;
}

int httpStatus(const QUrl& url, const QString& caFile, QByteArray* body)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    if (!caFile.isEmpty())
        request.setSslConfiguration(trusting(caFile));
    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    *body = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError)
        qWarning() << url << reply->errorString();
    delete reply;
    return status;
}

} // namespace

class TestLocalCloud : public QObject
{
    Q_OBJECT
private slots:
    void startsEverythingAndStopsCleanly_data();
    void startsEverythingAndStopsCleanly();
};

namespace {
// Where the lock of a start is to be: the user's runtime folder, the temporary folder (no
// runtime folder, or one the user cannot write), or the home when the temporary folder holds,
// under this user's name, a file of someone else.
enum LockPlace { RuntimeFolder, TemporaryFolder, Home };
} // namespace

void TestLocalCloud::startsEverythingAndStopsCleanly_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("lockPlace");
    QTest::newRow("SIGTERM, runtime folder") << int(SIGTERM) << int(RuntimeFolder);
    QTest::newRow("SIGHUP, no runtime folder") << int(SIGHUP) << int(TemporaryFolder);
    QTest::newRow("SIGTERM, another user's file under this user's name") << int(SIGTERM) << int(Home);
}

void TestLocalCloud::startsEverythingAndStopsCleanly()
{
    QFETCH(int, signal);
    QFETCH(int, lockPlace);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString settingsFile = work.filePath("CHROMALYNE.conf");
    // A second installation's file (the laboratory's, in a HOME of its own) gets the same block.
    const QString secondFile = work.filePath("lab/.config/Tovik/CHROMALYNE.conf");
    {
        // A setting of the program's own stays.
        QSettings existing(settingsFile, QSettings::IniFormat);
        existing.setValue("Database/localPort", 30570);
    }
    // Readable by every user, as a file made by hand or by an older run is: narrowed before the
    // passwords go in. So is the block the state folder kept from an earlier run.
    const QFile::Permissions everyoneReads = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(settingsFile, everyoneReads));
    QVERIFY(QDir().mkpath(work.filePath("state")));
    {
        QFile kept(work.filePath("state/settings.ini"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::setPermissions(work.filePath("state/settings.ini"), everyoneReads));

    // The script's own temporary folder, runtime folder and home, with the locks other users'
    // runs left there: one under the name every user shared, one under another user's id.
    const QString tmp = work.filePath("tmp"), run = work.filePath("run"), home = work.filePath("home");
    for (const QString& folder : {tmp, run, home})
        QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString lockName = QStringLiteral("chromalyne-local-cloud-%1-%2.lock").arg(::getuid()).arg(kOffset);
    QStringList foreign{tmp + "/chromalyne-local-cloud-" + kOffset + ".lock",
                        tmp + "/chromalyne-local-cloud-" + kOffset + ".lock.info",
                        tmp + QStringLiteral("/chromalyne-local-cloud-%1-%2.lock").arg(kOtherUser).arg(kOffset)};
    if (lockPlace == Home)
        foreign << tmp + "/" + lockName;
    for (const QString& f : foreign)
        QVERIFY2(plantForeignLock(f), qPrintable(f));
    const QString lock = lockPlace == RuntimeFolder     ? run + "/" + lockName
                         : lockPlace == TemporaryFolder ? tmp + "/" + lockName
                                                        : home + "/.cache/" + lockName;

    const QByteArray mark = "CHROMALYNE_LOCAL_CLOUD_TEST=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(mark.split('=').at(0)), QString::fromLatin1(mark.split('=').at(1)));
    env.insert("TMPDIR", tmp);
    env.insert("HOME", home);
    if (lockPlace == RuntimeFolder)
        env.insert("XDG_RUNTIME_DIR", run);
    else if (lockPlace == TemporaryFolder)
        env.insert("XDG_RUNTIME_DIR", work.filePath("no-such-folder"));
    else
        env.remove("XDG_RUNTIME_DIR");

    QProcess cloud;
    cloud.setProcessEnvironment(env);
    cloud.setProcessChannelMode(QProcess::MergedChannels);
    cloud.start("bash", {script(), "--port-offset", kOffset, "--settings", settingsFile, "--settings", secondFile,
                         work.filePath("state")});
    QVERIFY(cloud.waitForStarted());
    const StopOnExit stopOnExit{cloud};
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT(
        (output += cloud.readAll()).contains("Press Ctrl-C to stop.") || cloud.state() == QProcess::NotRunning, 180000);
    QVERIFY2(output.contains("Press Ctrl-C to stop."), output.constData());
    // The settings block comes before the way to stop.
    QVERIFY(output.indexOf("[NotificationMail]") < output.indexOf("Press Ctrl-C to stop."));
    // The company accounts in the form the first-start dialog takes: a login of fourteen
    // letters or digits shown with its dashes (0 a practice, 1 a laboratory) and a password
    // of twenty capitals or digits.
    for (const char* kind : {"practice", "laboratory"}) {
        const QRegularExpression line(QStringLiteral("\\b%1\\s+login (\\S+)\\s+cloud password (\\S+)").arg(kind));
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(output));
        QVERIFY2(m.hasMatch(), kind);
        QVERIFY2(QRegularExpression("^[01][A-Z0-9]{3}-[A-Z0-9]{2}-[A-Z0-9]{8}$").match(m.captured(1)).hasMatch(),
                 qPrintable(m.captured(1)));
        QCOMPARE(m.captured(1).at(0), QLatin1Char(kind[0] == 'p' ? '0' : '1'));
        QVERIFY2(QRegularExpression("^[A-Z0-9]{20}$").match(m.captured(2)).hasMatch(), qPrintable(m.captured(2)));
    }

    // Only their owner reads the files that hold the passwords, made or narrowed.
    for (const QString& f :
         {settingsFile, secondFile, work.filePath("state/settings.ini"), work.filePath("state/smtp/password")})
        QVERIFY2(modeOf(f) == 0600, qPrintable(f + ": " + QString::number(modeOf(f), 8)));
    // The lock is this user's own, where it belongs, and names the cloud that holds it.
    QVERIFY2(QFileInfo::exists(lock), qPrintable(lock));
    {
        QFile held(lock);
        QVERIFY(held.open(QIODevice::ReadOnly));
        QVERIFY(held.readAll().startsWith("pid " + QByteArray::number(cloud.processId()) + ","));
    }

    QSettings s(settingsFile, QSettings::IniFormat);
    QCOMPARE(s.value("Database/localPort").toInt(), 30570);
    const QString ca = s.value("Cloud/sslCa").toString();
    QVERIFY(QFileInfo::exists(ca));
    for (const char* key : {"objectStore/caCertificates", "SMTP/caCertificates"})
        QCOMPARE(s.value(key).toString(), ca);
    for (const char* key : {"objectStore/keyFile", "objectStore/updatePublicKey"})
        QVERIFY2(QFileInfo::exists(s.value(key).toString()), key);
    QVERIFY(!s.value("objectStore/serviceAccount").toString().isEmpty());
    QVERIFY(!s.value("objectStore/keyPassphrase").toString().isEmpty());
    QVERIFY(!s.value("NotificationMail/password").toString().isEmpty());
    QVERIFY(s.value("NotificationMail/address").toString().contains('@'));
    {
        QSettings second(secondFile, QSettings::IniFormat);
        QCOMPARE(second.value("Cloud/sslCa").toString(), ca);
        QCOMPARE(second.value("NotificationMail/password").toString(), s.value("NotificationMail/password").toString());
        QCOMPARE(second.value("objectStore/keyFile").toString(), s.value("objectStore/keyFile").toString());
    }

    // Every service answers where the settings say.
    QList<int> ports;
    const QString cloudHost = s.value("Cloud/productionHost").toString();
    QCOMPARE(s.value("Cloud/testHost").toString(), cloudHost);
    const int cloudPort = s.value("Cloud/port").toInt();
    {
        QTcpSocket db;
        db.connectToHost(cloudHost, quint16(cloudPort));
        QVERIFY(db.waitForConnected(5000));
        QVERIFY(greeting(db).contains("mysql_native_password"));
    }
    ports << cloudPort;
    // The cloud publishes the build's demonstration shade guide, and a newer copy of it.
    QVERIFY2(output.contains("Shade guides published: the demonstration guide"), output.constData());
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase("QMYSQL", "localcloud_admin");
        const passwd* pw = getpwuid(getuid());
        admin.setUserName(pw ? QString::fromLocal8Bit(pw->pw_name) : QString("root"));
        admin.setDatabaseName("hueward");
        admin.setConnectOptions("UNIX_SOCKET=" + work.filePath("state/clouddb/mysqld.sock"));
        QVERIFY2(admin.open(), qPrintable(admin.lastError().text()));
        QSqlQuery q(admin);
        QVERIFY(q.exec("SELECT nom, date, LENGTH(data) FROM shadeGuides ORDER BY date"));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString() + " " + q.value(1).toDate().toString(Qt::ISODate) + " "
                        + (q.value(2).toInt() > 100 ? "data" : "no data");
        QCOMPARE(rows.size(), 2);
        QVERIFY2(rows[0].startsWith(QString::fromUtf8("Démonstration A1-D4 ")) && rows[0].endsWith(" data"),
                 qPrintable(rows.join('|')));
        QVERIFY2(rows[1].startsWith(QString::fromUtf8("Démonstration A1-D4 ")) && rows[0] != rows[1],
                 qPrintable(rows.join('|')));
        q.clear();
        admin.close();
    }
    QSqlDatabase::removeDatabase("localcloud_admin");

    const QUrl store("https://" + s.value("objectStore/host").toString() + "/_control/health");
    QByteArray body;
    QCOMPARE(httpStatus(store, ca, &body), 200);
    QCOMPARE(store.port(), portOf("store_https"));
    ports << store.port() << portOf("store_http");
    QCOMPARE(httpStatus(QUrl(QString("http://127.0.0.1:%1/_control/health").arg(ports.last())), {}, &body), 200);

    const QUrl check(s.value("Internet/checkUrl").toString());
    QCOMPARE(httpStatus(check, {}, &body), 200);
    QCOMPARE(body, QByteArray("OK\n"));
    ports << check.port();

    const QUrl mapScript(s.value("mapService/scriptUrl").toString());
    QCOMPARE(httpStatus(mapScript, {}, &body), 200);
    QVERIFY(!body.isEmpty());
    QCOMPARE(httpStatus(QUrl(s.value("mapService/ownMarkerPictureUrl").toString()), {}, &body), 200);
    const QUrl web(s.value("mapService/webServiceUrl").toString()
                   + "/maps/api/geocode/xml?address=Paris&key=" + s.value("mapService/webServiceKey").toString());
    QCOMPARE(httpStatus(web, s.value("mapService/caCertificates").toString(), &body), 200);
    // Any place typed gets an answer.
    QVERIFY2(body.contains("<status>OK</status>") && body.contains("<formatted_address>Paris, France<"),
             body.constData());
    for (const char* key : {"mapService/scriptKey", "mapService/webServiceKey"})
        QVERIFY2(QRegularExpression("^[A-Za-z0-9_-]{39}$").match(s.value(key).toString()).hasMatch(), key);
    ports << mapScript.port() << web.port();

    const QString mailHost = s.value("NotificationMail/server").toString();
    {
        QSslSocket tls;
        tls.setSslConfiguration(trusting(ca));
        tls.connectToHostEncrypted(mailHost, quint16(s.value("SMTP/portTls").toInt()));
        QVERIFY2(tls.waitForEncrypted(10000), qPrintable(tls.errorString()));
        QVERIFY(greeting(tls).startsWith("220"));
        tls.write("EHLO test\r\n");
        QVERIFY(says(tls, "AUTH"));
    }
    {
        QTcpSocket plain;
        plain.connectToHost(mailHost, quint16(s.value("SMTP/portStartTls").toInt()));
        QVERIFY(plain.waitForConnected(5000));
        QVERIFY(greeting(plain).startsWith("220"));
        plain.write("EHLO test\r\n");
        QVERIFY(says(plain, "STARTTLS"));
    }
    ports << s.value("SMTP/portTls").toInt() << s.value("SMTP/portStartTls").toInt() << portOf("smtp_untrusted");
    for (int port : ports)
        QVERIFY2(portOpen(port), qPrintable(QString::number(port)));
    QVERIFY(markedProcesses(mark).size() >= 5);
    // None where the system picks the local ports of outgoing connections.
    QFile range("/proc/sys/net/ipv4/ip_local_port_range");
    if (range.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> bounds = range.readAll().simplified().split(' ');
        QCOMPARE(bounds.size(), 2);
        for (int port : ports)
            QVERIFY2(port < bounds[0].toInt() || port > bounds[1].toInt(), qPrintable(QString::number(port)));
    }

    // A second start says so, naming the first, and leaves it alone.
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start("bash", {script(), "--port-offset", kOffset, work.filePath("other")});
    QVERIFY(second.waitForFinished(30000));
    QVERIFY(second.exitCode() != 0);
    const QByteArray refusal = second.readAll();
    QVERIFY2(refusal.contains("already running") && refusal.contains("pid " + QByteArray::number(cloud.processId())),
             refusal.constData());
    QVERIFY(portOpen(cloudPort));
    QVERIFY(QFileInfo::exists(lock));

    // The signal stops everything it started, by their ids, and frees every port.
    QVERIFY(::kill(pid_t(cloud.processId()), signal) == 0);
    QVERIFY(cloud.waitForFinished(60000));
    QTRY_VERIFY_WITH_TIMEOUT(markedProcesses(mark).isEmpty(), 15000);
    for (int port : ports)
        QVERIFY2(!portOpen(port), qPrintable(QString::number(port)));
    // Its lock goes with it; what other users left stays as they left it.
    QVERIFY2(!QFileInfo::exists(lock), qPrintable(lock));
    for (const QString& f : foreign) {
        QFile left(f);
        QVERIFY2(left.exists(), qPrintable(f));
        if (::getuid() == 0)
            QCOMPARE(QFileInfo(f).ownerId(), kOtherUser);
        QVERIFY(left.open(QIODevice::ReadOnly));
        QCOMPARE(left.readAll(), QByteArray("pid 1, folder /nonexistent\n"));
    }
}

QTEST_GUILESS_MAIN(TestLocalCloud)
#include "tst_localcloud.moc"
