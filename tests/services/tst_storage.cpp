// The object-store client against the test object store (tools/objectstore).
#include "storetestenv.h"
#include "testhome.h"
#include "tovik_globals.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>

using namespace StoreTestEnv;

namespace {
// Runs STORAGE_tools against a live test object store over HTTPS: uploads, downloads, deletions,
// and the store's own refusals. A test sets up a TestHome, calls configure(), adjusts single
// settings where needed and only then creates the client. Stored results are cross-checked with
// objectExists(), apart from the client. handSigned() and rawRequest() make requests the client
// itself would not send. Log messages are collected in the global list below while a swapped
// message handler is installed.
QStringList captured;
void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    captured << message;
}

struct RawReply
{
    // Stays 0 when no HTTP answer came at all, since the missing attribute converts to 0.
    int status = 0;
    QByteArray body;
};

// One request on a URL built by the test, outside the client.
RawReply rawRequest(const QByteArray& verb, const QUrl& url, const QByteArray& body = QByteArray())
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(env("CHROMALYNE_TEST_CA_CERT")));
    request.setSslConfiguration(tls);
    // After 10000 ms without progress the request is aborted, which also emits finished();
    // otherwise a silent store would keep the loop below running for ever.
    request.setTransferTimeout(10000);
    QNetworkReply* reply = manager.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    RawReply r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    delete reply;
    return r;
}

// A URL signed here with the service-account key, for the store's own checks.
QUrl handSigned(const QString& verb, const QString& signedName, const QString& requestedName, qint64 expiry,
                const QByteArray& signature = QByteArray())
{
    // signedName goes into the string to sign, requestedName into the address. Two different names
    // give a URL whose signature belongs to another object.
    const QString bucket = Tovik_Globals::ENVIRONMENT_NAME;
    // A null signature, the default, means sign here; one passed in is used unchanged.
    const QByteArray sig = signature.isNull()
                               ? signWithServiceAccount(STORAGE_tools::stringToSign(verb, bucket, signedName, expiry))
                               : signature;
    // The encoded signature is filled in last: it holds sequences such as %2B, which a later arg()
    // would take for the place marker %2.
    return QUrl(QStringLiteral("https://%1/%2/%3?GoogleAccessId=%4&Expires=%5&Signature=%6")
                    .arg(httpsHost(), bucket, requestedName, env("CHROMALYNE_TEST_STORE_ACCESS_ID"))
                    .arg(expiry)
                    .arg(STORAGE_tools::encodeSignature(sig)));
}

// Reads the test store's record of requests from its control address. A failed or unreadable
// answer gives an empty array, so callers must check that they found their entry.
QJsonArray storeRequests()
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(
        QUrl(QStringLiteral("http://127.0.0.1:%1/_control/requests").arg(env("CHROMALYNE_TEST_STORE_HTTP_PORT")))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonArray a = QJsonDocument::fromJson(reply->readAll()).array();
    delete reply;
    return a;
}
} // namespace

class TestStorage : public QObject
{
    Q_OBJECT
    QTemporaryDir m_otherKeys; // a service account the store does not know
    // Gives 768 bytes: the values 0 to 255, three times over. With zero bytes, line ends and
    // values above 127 in it, data cut at a zero or converted as text would no longer compare
    // equal.
    QByteArray allBytes() const
    {
        QByteArray b;
        for (int i = 0; i < 3 * 256; ++i)
            b.append(char(i % 256));
        return b;
    }

private slots:
    void initTestCase()
    {
        const QString why = missing();
        if (!why.isEmpty())
            QFAIL(qPrintable(why));
        QProcess p;
        p.start("bash", {env("CHROMALYNE_SOURCE_DIR") + "/tools/objectstore/make-keys.sh", m_otherKeys.path()});
        QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
    }

    void putGetDelete()
    {
        TestHome home;
        configure();
        STORAGE_tools client;
        QVERIFY(client.hasKey());
        const QString name = unique(QStringLiteral("42_pd"));
        const QByteArray data = allBytes();
        QVERIFY(client.SendDataToStore(name, data));
        QVERIFY(objectExists(Tovik_Globals::ENVIRONMENT_NAME, name));
        QCOMPARE(client.getDataFromStore(name), data);
        // Replaced, not appended.
        QVERIFY(client.SendDataToStore(name, "court"));
        QCOMPARE(client.getDataFromStore(name), QByteArray("court"));
        QVERIFY(client.deleteDataFromStore(name));
        QVERIFY(!objectExists(Tovik_Globals::ENVIRONMENT_NAME, name));
        // Gone: empty data, not the store's error document; deleting again is an error.
        QCOMPARE(client.getDataFromStore(name), QByteArray());
        QVERIFY(!client.deleteDataFromStore(name));
    }

    void emptyObject()
    {
        TestHome home;
        configure();
        STORAGE_tools client;
        const QString name = unique(QStringLiteral("7_ct1"));
        // An empty result is also what a missing object gives, so the last check alone proves
        // nothing. The return value here and objectExists() show that an empty object was really
        // stored.
        QVERIFY(client.SendDataToStore(name, QByteArray()));
        QVERIFY(objectExists(Tovik_Globals::ENVIRONMENT_NAME, name));
        QVERIFY(client.getDataFromStore(name).isEmpty());
    }

    void putCarriesNoContentHeaders()
    {
        TestHome home;
        configure();
        STORAGE_tools client;
        const QString name = unique(QStringLiteral("9_pp"));
        QVERIFY(client.SendDataToStore(name, "picture bytes"));
        const QString path = QLatin1Char('/') + Tovik_Globals::ENVIRONMENT_NAME + QLatin1Char('/') + name;
        bool seen = false;
        for (const QJsonValue& v : storeRequests()) {
            const QJsonObject r = v.toObject();
            if (r.value("method").toString() != "PUT" || r.value("path").toString() != path)
                continue;
            seen = true;
            for (const QString& header : r.value("headers").toObject().keys()) {
                // Header names ignore case in HTTP. Both fields are blank in the string the client
                // signs, so a header sent with a value would not be covered.
                QVERIFY2(header.compare("Content-Type", Qt::CaseInsensitive) != 0, qPrintable(header));
                QVERIFY2(header.compare("Content-MD5", Qt::CaseInsensitive) != 0, qPrintable(header));
            }
        }
        // Without this the test would pass on an empty record, having compared no header.
        QVERIFY(seen);
    }

    // One client is shared by sixteen threads, each storing, fetching and deleting its own object
    // three times, so mixed-up answers or state spoilt by another thread show as a failed round.
    void sixteenPoolWorkers()
    {
        TestHome home;
        configure();
        STORAGE_tools client;
        QThreadPool pool;
        // The default limit follows the number of processor cores, which may be below 16.
        pool.setMaxThreadCount(16);
        std::atomic<int> good{0};
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        const QString stem = unique(QStringLiteral("pool"));
        QList<QFuture<void>> jobs;
        for (int i = 0; i < 16; ++i) {
            // The index is captured by value because it changes while jobs run. The rest is
            // captured by reference, so the wait below must end before these locals are gone.
            jobs << QtConcurrent::run(&pool, [&, i] {
                const int now = ++running;
                int m = most;
                // Raises the recorded peak without a lock. A failed exchange loads the current
                // peak into m: with now 5 and m 3, a peak of 7 set meanwhile makes m 7, and the
                // loop ends.
                while (now > m && !most.compare_exchange_weak(m, now)) {
                }
                const QString name = stem + QStringLiteral("_%1").arg(i);
                // Length and letter depend on the index: worker 0 sends 1000 times a, worker 15
                // sends 1015 times p. Another worker's data cannot compare equal.
                const QByteArray data = QByteArray(1000 + i, char('a' + i));
                bool ok = true;
                for (int round = 0; round < 3 && ok; ++round) {
                    ok = client.SendDataToStore(name, data) && client.getDataFromStore(name) == data
                         && client.deleteDataFromStore(name);
                }
                if (ok)
                    ++good;
                --running;
            });
        }
        for (auto& j : jobs)
            j.waitForFinished();
        QCOMPARE(good.load(), 16);
        QVERIFY2(most.load() > 1, "the workers never overlapped");
    }

    // kind picks the branch in the test, status is the HTTP answer expected. An expired URL gets
    // 400 and a wrong signature 403, so the reason for the refusal is checked too.
    void storeRefusesBadUrls_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("good") << 0 << 200;
        QTest::newRow("expired") << 1 << 400;
        QTest::newRow("tampered object name") << 2 << 403;
        QTest::newRow("signed by another key") << 3 << 403;
        QTest::newRow("tampered expiry") << 4 << 403;
    }
    void storeRefusesBadUrls()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        const QString name = unique(QStringLiteral("11_cd"));
        QVERIFY(putObject(Tovik_Globals::ENVIRONMENT_NAME, name, "data"));
        const qint64 soon = QDateTime::currentSecsSinceEpoch() + 600;
        QUrl url;
        switch (kind) {
        case 0:
            url = handSigned("GET", name, name, soon);
            break;
        case 1:
            url = handSigned("GET", name, name, QDateTime::currentSecsSinceEpoch() - 5);
            break;
        case 2:
            url = handSigned("GET", name + "x", name, soon);
            break;
        case 3:
            url = handSigned(
                "GET", name, name, soon,
                signWithPem(env("CHROMALYNE_TEST_UPDATE_KEY"),
                            STORAGE_tools::stringToSign("GET", Tovik_Globals::ENVIRONMENT_NAME, name, soon)));
            break;
        // The expiry is raised after signing, for example from 1700000600 to 1700000601. That is
        // still in the future, so only the signature can be the reason for the refusal.
        case 4: {
            url = handSigned("GET", name, name, soon);
            QString text = url.toString();
            text.replace(QString::number(soon), QString::number(soon + 1));
            url = QUrl(text);
            break;
        }
        }
        const RawReply r = rawRequest("GET", url);
        QCOMPARE(r.status, status);
        if (status == 200)
            QCOMPARE(r.body, QByteArray("data"));
    }

    void storeRefusesAContentTypeNotSigned()
    {
        // What the client must avoid: a Content-Type header the signature does not cover.
        const QString name = unique(QStringLiteral("12_pd"));
        const qint64 soon = QDateTime::currentSecsSinceEpoch() + 600;
        QNetworkAccessManager manager;
        QNetworkRequest request(handSigned("PUT", name, name, soon));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(env("CHROMALYNE_TEST_CA_CERT")));
        request.setSslConfiguration(tls);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        QNetworkReply* reply = manager.put(request, QByteArray("x"));
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);
        delete reply;
        QVERIFY(!objectExists(Tovik_Globals::ENVIRONMENT_NAME, name));
    }

    // Each row spoils one part of a working configuration. The value other is a marker: the path
    // of the foreign keys is known only at run time, so the test fills it in.
    void clientReportsRefusal_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("value");
        QTest::newRow("key of another account") << StorageSettings::KEY_FILE << "other";
        QTest::newRow("no key file") << StorageSettings::KEY_FILE << "/nonexistent/certif.p12";
        QTest::newRow("wrong service account") << StorageSettings::SERVICE_ACCOUNT << "someone@else.example";
        QTest::newRow("untrusted store certificate") << StorageSettings::CA_CERTIFICATES << "";
    }
    void clientReportsRefusal()
    {
        QFETCH(QString, setting);
        QFETCH(QString, value);
        TestHome home;
        configure();
        if (value == "other") {
            QFile pass(m_otherKeys.path() + "/passphrase");
            QVERIFY(pass.open(QIODevice::ReadOnly));
            // File and pass phrase change together, since the foreign key file has a pass phrase
            // of its own. The key then loads, and the refusal has to come from the store.
            setSetting(StorageSettings::KEY_FILE, m_otherKeys.path() + "/certif.p12");
            setSetting(StorageSettings::KEY_PASSPHRASE, QString::fromLatin1(pass.readAll().trimmed()));
        } else {
            setSetting(setting.toLatin1().constData(), value);
        }
        const QString name = unique(QStringLiteral("13_pd"));
        QVERIFY(putObject(Tovik_Globals::ENVIRONMENT_NAME, name, "kept"));

        captured.clear();
        const QtMessageHandler old = qInstallMessageHandler(capture);
        bool put, del;
        QByteArray got;
        {
            STORAGE_tools client;
            // Only the missing file shows at loading time; the other rows have a usable key and
            // fail once a request is made.
            QCOMPARE(client.hasKey(), value != "/nonexistent/certif.p12");
            put = client.SendDataToStore(name, "replaced");
            got = client.getDataFromStore(name);
            del = client.deleteDataFromStore(name);
        }
        qInstallMessageHandler(old);
        QVERIFY(!put);
        QVERIFY(got.isEmpty());
        QVERIFY(!del);
        QVERIFY(objectExists(Tovik_Globals::ENVIRONMENT_NAME, name));
        // The failures are logged with the URL, but never with its signed query.
        const QString log = captured.join(QLatin1Char('\n'));
        QVERIFY2(log.contains(QLatin1Char('/') + Tovik_Globals::ENVIRONMENT_NAME + QLatin1Char('/') + name),
                 qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("Signature=")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("GoogleAccessId=")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("Expires=")), qPrintable(log));
    }

    // The part of the name before the tilde selects how the test store misbehaves; whole tells
    // whether the data must still arrive complete.
    void misbehavingStore_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("whole");
        QTest::newRow("server error") << "fail~x" << false;
        QTest::newRow("body cut short") << "truncate~x" << false;
        QTest::newRow("chunked answer") << "chunked~x" << true;
        QTest::newRow("slow answer") << "slow~x" << true;
    }
    void misbehavingStore()
    {
        QFETCH(QString, name);
        QFETCH(bool, whole);
        TestHome home;
        configure();
        STORAGE_tools client;
        // The unique part is appended because the behaviour prefix has to stay at the start.
        const QString object = name + unique(QString());
        const QByteArray data = allBytes().repeated(20);
        QVERIFY(putObject(Tovik_Globals::ENVIRONMENT_NAME, object, data));
        // A body cut short must give empty data, not the part received, or a caller would take
        // half an item for a whole one.
        QCOMPARE(client.getDataFromStore(object), whole ? data : QByteArray());
        if (!whole && name.startsWith("fail"))
            QVERIFY(!client.SendDataToStore(object, data));
    }

    // A store that answers more than the item limit: refused as soon as it is known (by the
    // announced length, or by the bytes counted), never held whole. The limit itself is fine.
    void answerOverTheLimit_data()
    {
        // The number in the name is the size of the answer; nothing is stored beforehand.
        // 268435456 is 256 times the limit of 1048576, and the last row shows that the limit
        // itself is allowed.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("kept");
        QTest::newRow("announced, 256 MiB") << "big~268435456~x" << false;
        QTest::newRow("not announced, 256 MiB") << "bigchunked~268435456~x" << false;
        QTest::newRow("one byte over") << "big~1048577~x" << false;
        QTest::newRow("exactly the limit") << "bigchunked~1048576~x" << true;
    }
    void answerOverTheLimit()
    {
        QFETCH(QString, name);
        QFETCH(bool, kept);
        TestHome home;
        configure();
        setSetting(StorageSettings::MAX_ITEM_BYTES, 1048576);
        STORAGE_tools client;
        captured.clear();
        QtMessageHandler old = qInstallMessageHandler(capture);
        QElapsedTimer clock;
        clock.start();
        const QByteArray got = client.getDataFromStore(name);
        qInstallMessageHandler(old);
        QCOMPARE(got.size(), kept ? 1048576 : 0);
        if (kept) {
            // The index 1048575 is 4095 * 256 + 255, so the last byte of a body counting up modulo
            // 256 is 255.
            QCOMPARE(got.at(1048575), char(255));
        } else {
            QVERIFY2(captured.join('\n').contains("larger than the limit of 1048576 bytes"),
                     qPrintable(captured.join('\n')));
            // Refused early: far less time than receiving 256 MiB would take.
            QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        }
    }

    // Names are signed as they are and percent-encoded in the address: "?", "#", "%" and blanks
    // stay part of the object's name.
    void namesArePercentEncoded()
    {
        TestHome home;
        configure();
        STORAGE_tools client;
        // The literal %20 must not become a blank, nor may the plus sign, which form decoding
        // reads as one.
        const QString name = unique(QStringLiteral("a b?c=d&e#f%20g+h"));
        const QByteArray data = allBytes();
        QVERIFY(client.SendDataToStore(name, data));
        // A client that garbled the name the same way each time would still pass the round trip;
        // this check asks for the exact name.
        QVERIFY(objectExists(Tovik_Globals::ENVIRONMENT_NAME, name));
        QCOMPARE(client.getDataFromStore(name), data);
        QVERIFY(client.deleteDataFromStore(name));
        QVERIFY(!objectExists(Tovik_Globals::ENVIRONMENT_NAME, name));
    }

    void stalledStoreTimesOut_data()
    {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QString>("name");
        QTest::newRow("GET, no answer") << "GET"
                                        << "stall~x";
        QTest::newRow("GET, answer stops halfway") << "GET"
                                                   << "stallbody~x";
        QTest::newRow("PUT, no answer") << "PUT"
                                        << "stall~y";
        QTest::newRow("DELETE, no answer") << "DELETE"
                                           << "stall~z";
    }
    void stalledStoreTimesOut()
    {
        QFETCH(QString, verb);
        QFETCH(QString, name);
        TestHome home;
        const int timeoutMs = 1500;
        configure(timeoutMs);
        STORAGE_tools client;
        const QString object = name + unique(QString());
        QVERIFY(putObject(Tovik_Globals::ENVIRONMENT_NAME, object, allBytes()));
        QElapsedTimer clock;
        clock.start();
        if (verb == "GET")
            QCOMPARE(client.getDataFromStore(object), QByteArray());
        else if (verb == "PUT")
            QVERIFY(!client.SendDataToStore(object, "x"));
        else
            QVERIFY(!client.deleteDataFromStore(object));
        // A return before 1400 ms would mean the call failed for another reason than the timeout;
        // 100 ms are left for coarse timers. The upper bound is 9500 ms.
        QVERIFY(clock.elapsed() >= timeoutMs - 100);
        QVERIFY2(clock.elapsed() < timeoutMs + 8000, qPrintable(QString::number(clock.elapsed())));
    }
};

// No window is opened here, so a core application is enough; it supplies the event loop that
// network replies need.
QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
