// The signing scheme's pieces and the loading of the service-account key (no server needed:
// the keys are made here by tools/objectstore/make-keys.sh).
#include "storage_tools.h"
#include "testhome.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Checks the pieces of STORAGE_tools that need no server: expiry time, string to sign, signature
// escaping, removal of signed queries from log texts, the completeness check of a body, and
// loading the key. Apart from the key loading, the tests call static functions and compare the
// results with fixed values. Key loading works on files that initTestCase() has a script create,
// with the key path and pass phrase passed through QSettings before a client is built.
QStringList captured;
// The handler is a plain function pointer, so the messages have to go to a global list.
void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    captured << message;
}
} // namespace

class TestStorageSigning : public QObject
{
    Q_OBJECT
    QTemporaryDir m_keys;
    QString m_passphrase;

    // Both values have to be written before a client is built, because its constructor loads the
    // key. The settings object is flushed when it is destroyed on return.
    void setKey(const QString& path, const QString& passphrase)
    {
        QSettings s(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
        s.setValue(StorageSettings::KEY_FILE, path);
        s.setValue(StorageSettings::KEY_PASSPHRASE, passphrase);
    }

private slots:
    void initTestCase()
    {
        const QString script = QString::fromLocal8Bit(qgetenv("CHROMALYNE_SOURCE_DIR"))
                               + QStringLiteral("/tools/objectstore/make-keys.sh");
        QProcess p;
        p.start(QStringLiteral("bash"), {script, m_keys.path()});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        QFile f(m_keys.path() + QStringLiteral("/passphrase"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        m_passphrase = QString::fromLatin1(f.readAll().trimmed());
        // An empty pass phrase would make the log check in keyLoading fail for a wrong reason,
        // since contains() is true for an empty text.
        QCOMPARE(m_passphrase.size(), 10);
    }

    void expiryDropsMilliseconds_data()
    {
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<int>("validity");
        QTest::addColumn<qint64>("expiry");
        // 1700000000999 ms are cut to 1700000000 s, then 1000 is added; rounding up would give
        // 1700001001. The casts are needed because the type of a value must match its column
        // exactly.
        QTest::newRow("upload, 999 ms") << qint64(1700000000999) << 1000 << qint64(1700001000);
        QTest::newRow("case item, 999 ms") << qint64(1700000000999) << 86400 << qint64(1700086400);
        QTest::newRow("whole second") << qint64(1700000000000) << 1000 << qint64(1700001000);
    }
    void expiryDropsMilliseconds()
    {
        QFETCH(qint64, nowMs);
        QFETCH(int, validity);
        QFETCH(qint64, expiry);
        QCOMPARE(STORAGE_tools::expiryFor(nowMs, validity), expiry);
    }

    void stringToSign_data()
    {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QByteArray>("expected");
        // The two empty lines after the verb stand for Content-MD5 and Content-Type, which are
        // left out of the request.
        QTest::newRow("delete") << "DELETE"
                                << "tovik-production-01"
                                << QByteArray("DELETE\n\n\n1700001000\n/tovik-production-01/42_pd");
        QTest::newRow("put") << "PUT"
                             << "b" << QByteArray("PUT\n\n\n1700001000\n/b/42_pd");
        QTest::newRow("software") << "GET"
                                  << "download_software" << QByteArray("GET\n\n\n1700001000\n/download_software/42_pd");
    }
    void stringToSign()
    {
        QFETCH(QString, verb);
        QFETCH(QString, bucket);
        QFETCH(QByteArray, expected);
        QCOMPARE(STORAGE_tools::stringToSign(verb, bucket, QStringLiteral("42_pd"), 1700001000), expected);
    }

    void stringToSignIsUtf8()
    {
        // The letter becomes the two bytes c3 a9; Latin-1 would give the single byte e9 and
        // another signature.
        QCOMPARE(STORAGE_tools::stringToSign("GET", "b", QString::fromUtf8("é"), 1),
                 QByteArray("GET\n\n\n1\n/b/\xc3\xa9"));
    }

    void signatureEscapes()
    {
        // base64 "+/+/+w==": both special characters and two padding signs.
        const QByteArray sig = QByteArray::fromHex("fbffbffb");
        QCOMPARE(QString::fromLatin1(sig.toBase64()), QStringLiteral("+/+/+w=="));
        // A bare plus sign in a query may be read as a blank, so plus, slash and equals are all
        // escaped.
        QCOMPARE(STORAGE_tools::encodeSignature(sig), QStringLiteral("%2B%2F%2B%2F%2Bw%3D%3D"));
        QCOMPARE(STORAGE_tools::encodeSignature(QByteArray()), QString());
    }

    void keyLoading_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("goodPassphrase");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("message");
        QTest::newRow("modern PKCS#12") << "certif.p12" << true << true << "";
        QTest::newRow("old-style PKCS#12 (legacy provider)") << "certif-legacy.p12" << true << true << "";
        // The message is compared with a whole log entry, so the line break at its end counts, as
        // does the blank at the end of the last row.
        QTest::newRow("wrong pass phrase") << "certif.p12" << false << false << "Error parsing PKCS#12 file\n";
        QTest::newRow("missing file") << "absent.p12" << true << false << "unable to open .p12";
        QTest::newRow("not PKCS#12") << "service-account.pub.pem" << true << false << "Error reading PKCS#12 file ";
    }
    void keyLoading()
    {
        QFETCH(QString, file);
        QFETCH(bool, goodPassphrase);
        QFETCH(bool, loaded);
        QFETCH(QString, message);
        TestHome home;
        setKey(m_keys.path() + QLatin1Char('/') + file, goodPassphrase ? m_passphrase : QStringLiteral("wrong"));
        captured.clear();
        const QtMessageHandler old = qInstallMessageHandler(capture);
        {
            STORAGE_tools client;
            // The old handler is put back before the first check that could leave the function, so
            // the expected messages have to come from the constructor.
            qInstallMessageHandler(old);
            QCOMPARE(client.hasKey(), loaded);
        }
        if (!message.isEmpty())
            QVERIFY2(captured.contains(message), qPrintable(captured.join(" | ")));
        // The pass phrase never reaches the log.
        QVERIFY(!captured.join(QString()).contains(m_passphrase));
    }

    // Error texts are logged without the signed query, whatever else they hold: the removal
    // does not rely on a regular expression, which matches nothing in a text holding an
    // unpaired surrogate.
    void loggableErrorDropsSignedQuery_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        const QString url = "https://store.test/b/o?GoogleAccessId=svc&Expires=9&Signature=c2ln";
        QTest::newRow("whole URL") << "Error transferring " + url + " - Forbidden"
                                   << "Error transferring https://store.test/b/o - Forbidden";
        // This URL is not the one given to loggableError(), so the query is recognised by its
        // parameters. The text after the blank stays.
        QTest::newRow("other query") << "see https://x.test/p?Signature=abc now"
                                     << "see https://x.test/p now";
        // The whole query goes, including a=b, although only Expires belongs to the signature.
        QTest::newRow("unpaired surrogate before") << QString(QChar(0xD800)) + " https://x.test/p?Expires=1&a=b"
                                                   << QString(QChar(0xD800)) + " https://x.test/p";
        QTest::newRow("harmless query stays") << "https://x.test/p?page=2 failed"
                                              << "https://x.test/p?page=2 failed";
    }
    void loggableErrorDropsSignedQuery()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        const QUrl url("https://store.test/b/o?GoogleAccessId=svc&Expires=9&Signature=c2ln");
        QCOMPARE(STORAGE_tools::loggableError(text, url), logged);
    }

    void bodyIsWhole_data()
    {
        // An invalid QVariant means that no length was announced; then there is nothing to compare
        // and the body counts as whole.
        QTest::addColumn<QVariant>("length");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<bool>("whole");
        QTest::newRow("as announced") << QVariant(qint64(5)) << QByteArray() << qint64(5) << true;
        QTest::newRow("short") << QVariant(qint64(10)) << QByteArray("identity") << qint64(5) << false;
        QTest::newRow("longer") << QVariant(qint64(3)) << QByteArray() << qint64(5) << false;
        QTest::newRow("not announced") << QVariant() << QByteArray() << qint64(5) << true;
        // Unpacked data is longer than the announced 3 bytes, so the lengths are not compared for
        // a compressed answer. The encoding is recognised despite blanks and capitals; identity,
        // above, counts as not compressed.
        QTest::newRow("compressed") << QVariant(qint64(3)) << QByteArray(" GZip ") << qint64(5) << true;
    }
    void bodyIsWhole()
    {
        QFETCH(QVariant, length);
        QFETCH(QByteArray, encoding);
        QFETCH(qint64, received);
        QFETCH(bool, whole);
        QCOMPARE(STORAGE_tools::bodyIsWhole(length, encoding, received), whole);
    }

    void defaultsWhenUnset()
    {
        // Without settings the key is looked for beside the program, and there is none.
        TestHome home;
        // The toolkit fixes the settings folder once per process: clear what earlier cases left.
        QSettings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE")).clear();
        captured.clear();
        const QtMessageHandler old = qInstallMessageHandler(capture);
        STORAGE_tools client;
        qInstallMessageHandler(old);
        QVERIFY(!client.hasKey());
        QVERIFY(captured.contains(QStringLiteral("unable to open .p12")));
    }
};

QTEST_GUILESS_MAIN(TestStorageSigning)
#include "tst_storage_signing.moc"
