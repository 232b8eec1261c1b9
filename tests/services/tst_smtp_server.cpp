// The mail client against the real test SMTP server (python3-aiosmtpd, started by
// tools/run-tests.sh through tools/testenv/servers.d/20-smtp.sh): implicit TLS, STARTTLS and
// a server whose certificate is not trusted.

#include "mailreader.h"
#include "noticerecorder.h"
#include "smtp.h"
#include "testhome.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent>
#include <QtTest>

namespace {

// An unset variable reads as an empty string, which initTestCase turns into a failure with
// instructions.
QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

// Builds repeatable binary data, so a failing run can be reproduced. The term i * 31 alone would
// repeat every 256 bytes; the XOR with i >> 8 changes each block, so a lost or swapped block
// shows. With seed 1, byte 0 is 17 and byte 256 is 16. Different seeds keep the attachments
// distinct.
QByteArray pattern(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed * 17) ^ (i >> 8));
    return b;
}

} // namespace

// The tests share one mail directory, one log of logins and one settings store, and nothing is
// cleared between them. So each test sets its ports first, finds its own mail by a unique
// recipient, and counts logins relative to the number already logged.
class TestSmtpServer : public QObject
{
    Q_OBJECT
    TestHome home;
    QString user, password, maildir, ca;
    int portTls = 0, portStartTls = 0, portUntrusted = 0;

    // Settings outlast the test that wrote them, so every value is written again. Without trustCa
    // the key is removed, not merely left alone, because an earlier test has probably set it.
    void setPorts(int tls, int startTls, bool trustCa = true)
    {
        QSettings s(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
        s.setValue("SMTP/portTls", tls);
        s.setValue("SMTP/portStartTls", startTls);
        if (trustCa)
            s.setValue("SMTP/caCertificates", ca);
        else
            s.remove("SMTP/caCertificates");
    }

    // Id128 gives 32 hex digits without braces or dashes, which fit in an address as they are. A
    // fresh address per call keeps findStored from matching a mail left by another test.
    static QString uniqueRecipient()
    {
        return "lab+" + QUuid::createUuid().toString(QUuid::Id128) + "@chromalyne.test";
    }

    // The stored message whose envelope went to `recipient`: its metadata and raw bytes.
    bool findStored(const QString& recipient, QJsonObject* meta, QByteArray* raw)
    {
        // Each mail is a pair of files with the same base name, the .json for the envelope and the
        // .eml for the raw bytes. The outputs are written only on success.
        const QDir dir(maildir);
        for (const QString& f : dir.entryList({"*.json"}, QDir::Files)) {
            QFile jf(dir.filePath(f));
            if (!jf.open(QIODevice::ReadOnly))
                continue;
            // A file that is not valid JSON gives an empty object, so it holds no recipient and is
            // skipped like any other mismatch.
            const QJsonObject m = QJsonDocument::fromJson(jf.readAll()).object();
            if (!m["rcpt_tos"].toArray().contains(recipient))
                continue;
            // chopped(5) drops ".json": "a1.json" leads to "a1.eml".
            QFile ef(dir.filePath(f.chopped(5) + ".eml"));
            // A match without a readable .eml counts as not found, so a caller that polls simply
            // tries again.
            if (!ef.open(QIODevice::ReadOnly))
                return false;
            *meta = m;
            *raw = ef.readAll();
            return true;
        }
        return false;
    }

    // Login attempts logged for one port, in log order, so that mid(before) gives a caller just
    // the new ones.
    QList<QJsonObject> authAttempts(int port)
    {
        QList<QJsonObject> out;
        QFile f(maildir + "/auth.log");
        // No log yet means no attempts, not an error.
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            // The empty piece after the last newline parses to an empty object with port 0. It
            // never matches, since initTestCase refuses zero ports.
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o["port"].toInt() == port)
                out << o;
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        user = env("CHROMALYNE_TEST_SMTP_USER");
        password = env("CHROMALYNE_TEST_SMTP_PASSWORD");
        maildir = env("CHROMALYNE_TEST_SMTP_MAILDIR");
        ca = env("CHROMALYNE_TEST_CA_CERT");
        // toInt gives 0 for a missing or non-numeric value, so the zero test below covers both
        // cases.
        portTls = env("CHROMALYNE_TEST_SMTP_PORT_TLS").toInt();
        portStartTls = env("CHROMALYNE_TEST_SMTP_PORT_STARTTLS").toInt();
        portUntrusted = env("CHROMALYNE_TEST_SMTP_PORT_UNTRUSTED").toInt();
        // A failure in initTestCase makes Qt Test skip the test functions, so none runs with half
        // a configuration.
        if (user.isEmpty() || password.isEmpty() || maildir.isEmpty() || ca.isEmpty() || !portTls || !portStartTls
            || !portUntrusted)
            QFAIL("The test SMTP server is not running: run this test through tools/run-tests.sh "
                  "(CHROMALYNE_TEST_SMTP_* and CHROMALYNE_TEST_CA_CERT are not set).");
    }

    // An order mail with the PDF and the four photos, from a pool worker, arrives with the
    // exact headers and every attachment intact, on both TLS paths.
    void orderMail_data()
    {
        QTest::addColumn<int>("tls");
        QTest::newRow("implicit TLS") << 1;
        QTest::newRow("STARTTLS") << 0;
    }
    void orderMail()
    {
        QFETCH(int, tls);
        setPorts(portTls, portStartTls);
        const QString recipient = uniqueRecipient();
        const QString subject = QString::fromUtf8("Commande n°42 – prothèse conjointe, teinte A2");
        // The lone "." would end the SMTP data early if sent bare, and "..fin" would lose a dot if
        // the client did not double the leading one. Both must come back unchanged.
        const QString body = QString::fromUtf8("Bonjour,\n.\nVeuillez trouver la commande ci-jointe.\n..fin\n");
        // The PDF is 200,016 bytes, a multiple of 3, so its base64 has no padding; each photo
        // leaves a remainder of 1 and ends in "==". Both endings get decoded below.
        const QByteArray pdf = "%PDF-1.4\n" + pattern(200000, 1) + "\n%%EOF\n";
        const QByteArray face = pattern(40000, 2), smile = pattern(30001, 3), r1 = pattern(20002, 4),
                         r2 = pattern(10003, 5);

        auto* smtp = new Smtp(user, password, "127.0.0.1", tls, 30000);
        // Smtp gets pointers here. The arrays are locals of this function, declared before the job
        // starts and still needed for the comparison at the end.
        smtp->setData(&face, &smile, &r1, &r2, &pdf);
        smtp->setText(subject, body);
        smtp->setThreadingData(42, 7, 9001);
        QSignalSpy stops(smtp, &Smtp::ficheloadingStop);
        QSignalSpy ok(smtp, &Smtp::sendSuccess);
        QSignalSpy progress(smtp, &Smtp::update_fiche_to_avancement_4);
        QFuture<void> job = QtConcurrent::run([smtp, recipient] { smtp->sendMail(recipient, true); });
        // The QTRY macros keep the event loop running while they wait, so work the pool thread
        // queues to this thread can proceed.
        QTRY_VERIFY_WITH_TIMEOUT(job.isFinished(), 30000);
        QTRY_COMPARE(stops.count(), 1);
        // A second stop signal might arrive late. The wait lets it show up, and the count is taken
        // again after the delete so that destruction may not add one either.
        QTest::qWait(100);
        delete smtp;
        QCOMPARE(stops.count(), 1);
        QCOMPARE(ok.count(), 1);
        QCOMPARE(progress.count(), 1);
        // The signal carries the third and first arguments of setThreadingData, in that order; the
        // 7 is not part of it.
        QCOMPARE(progress.first().first().value<QVector<uint>>(), (QVector<uint>{9001, 42}));

        QJsonObject meta;
        QByteArray raw;
        QVERIFY(findStored(recipient, &meta, &raw));
        QCOMPARE(meta["port"].toInt(), tls ? portTls : portStartTls);
        QCOMPARE(meta["mail_from"].toString(), user);
        QCOMPARE(meta["login"].toString(), user);

        // The + 4 keeps the blank line that ends the headers, so the comparison also proves that
        // nothing follows the last expected header.
        const QByteArray headers = raw.left(raw.indexOf("\r\n\r\n") + 4);
        QCOMPARE(QString::fromLatin1(headers),
                 "To: " + recipient + "\r\nFrom: " + user
                     + "\r\nSubject: " + Smtp::encodeHeaderText(subject).replace("\n", "\r\n")
                     + "\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=frontier; charset=\"UTF-8\"\r\n\r\n");

        const QJsonObject mail = MailReader::parse(raw);
        QCOMPARE(mail["subject"].toString(), subject);
        QCOMPARE(mail["to"].toString(), recipient);
        QCOMPARE(mail["defects"].toArray().size(), 0);
        const QJsonArray parts = mail["parts"].toArray();
        // One text part plus five attachments.
        QCOMPARE(parts.size(), 6);
        QCOMPARE(parts[0].toObject()["content_type"].toString(), QString("text/plain"));
        QCOMPARE(parts[0].toObject()["text"].toString(),
                 QString::fromUtf8("Bonjour,\r\n.\r\nVeuillez trouver la commande ci-jointe.\r\n..fin\r\n"));
        // The PDF comes first in the mail although setData takes it last.
        const QStringList names{"Commande.pdf", "Photo_visage.jpg", "Photo_sourir.jpg", "Photo_ecarteur_1.jpg",
                                "Photo_ecarteur_2.jpg"};
        const QList<QByteArray> bytes{pdf, face, smile, r1, r2};
        for (int i = 0; i < names.size(); ++i) {
            const QJsonObject part = parts[i + 1].toObject();
            QCOMPARE(part["filename"].toString(), names[i]);
            QCOMPARE(part["content_type"].toString(), QString("application/octet-stream"));
            QCOMPARE(part["defects"].toArray().size(), 0);
            // QVERIFY2 names the broken attachment.
            QVERIFY2(QByteArray::fromBase64(part["data"].toString().toLatin1()) == bytes[i], qPrintable(names[i]));
        }
    }

    // A body no server would take as it is (a 3,000-character line, accents, a lone ".", a line
    // starting with ".") arrives, on both TLS paths, as it was written, in lines SMTP carries.
    void longAccentedLines_data()
    {
        QTest::addColumn<int>("tls");
        QTest::addColumn<int>("html");
        QTest::newRow("implicit TLS, text") << 1 << 0;
        QTest::newRow("STARTTLS, text") << 0 << 0;
        QTest::newRow("STARTTLS, HTML on one line") << 0 << 1;
    }
    void longAccentedLines()
    {
        QFETCH(int, tls);
        QFETCH(int, html);
        setPorts(portTls, portStartTls);
        const QString recipient = uniqueRecipient();
        QString longLine;
        while (longLine.size() < 3000)
            longLine += QString::fromUtf8("Teinte cervicale plus chaude, émail translucide – bord incisif ");
        longLine.truncate(3000);
        // The text variant includes "--frontier", the delimiter line of the boundary used for
        // order mails. It must stay plain text, which the check for a single part confirms.
        const QString body = html ? "<html><body><p>" + longLine.toHtmlEscaped() + "</p></body></html>"
                                  : "Bonjour,\n" + longLine + "\n.\n.5 mm de plus\n--frontier\nFin.\n";
        Smtp smtp(user, password, "127.0.0.1", tls, 30000);
        smtp.setText(QString::fromUtf8("Commande n°7 – émail"), body);
        // The result of sendMail is not used: the comma expression yields true, and delivery is
        // judged by the stored mail below.
        QVERIFY(html ? smtp.sendNewFicheMail(recipient) : (smtp.sendMail(recipient, false), true));
        QJsonObject meta;
        QByteArray raw;
        QTRY_VERIFY_WITH_TIMEOUT(findStored(recipient, &meta, &raw), 15000);
        QCOMPARE(meta["port"].toInt(), tls ? portTls : portStartTls);
        // SMTP allows 998 characters before CRLF. Splitting at the newline leaves the carriage
        // return on the line, hence the + 1.
        for (const QByteArray& line : raw.split('\n'))
            QVERIFY2(line.size() <= 998 + 1, qPrintable(QString::number(line.size())));
        // Without the cast, a signed char such as 0xC3 would be -61 and pass as below 128.
        for (const char c : raw)
            QVERIFY(uchar(c) < 128);
        const QJsonObject mail = MailReader::parse(raw);
        QCOMPARE(mail["defects"].toArray().size(), 0);
        const QJsonArray parts = mail["parts"].toArray();
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts[0].toObject()["content_type"].toString(), QString(html ? "text/html" : "text/plain"));
        QCOMPARE(parts[0].toObject()["charset"].toString(), QString("utf-8"));
        // replace changes its string in place, so it works on a copy of the const body.
        QCOMPARE(parts[0].toObject()["text"].toString(), QString(body).replace("\n", "\r\n"));
    }

    void noticeAndTestMail()
    {
        setPorts(portTls, portStartTls);
        const QString recipient = uniqueRecipient();
        Smtp notice(user, password, "127.0.0.1", 1, 30000);
        notice.setText("Nouvelle commande", "<html><body><p>Une commande vous attend.</p></body></html>");
        QVERIFY(notice.sendNewFicheMail(recipient));
        QJsonObject meta;
        QByteArray raw;
        // No polling here: once sendNewFicheMail returns true, the mail must already be stored.
        QVERIFY(findStored(recipient, &meta, &raw));
        const QJsonArray parts = MailReader::parse(raw)["parts"].toArray();
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts[0].toObject()["content_type"].toString(), QString("text/html"));

        // The settings dialog's check: STARTTLS, to the account's own address.
        Smtp check(user, password, "127.0.0.1", 0, 30000);
        check.setText("Chromalyne test Email - 2024.01.01", "Chromalyne test Email : OK");
        // Created before the call so that the notice raised during sendTestMail is recorded.
        NoticeRecorder notices;
        QVERIFY(check.sendTestMail(user));
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.last().title, QString("Adresse Email valide"));
    }

    // The server with a certificate nobody trusts never sees an AUTH; nor does the trusted
    // one when the test CA is not configured: trust comes only through the setting.
    void untrustedGetsNoAuth_data()
    {
        QTest::addColumn<bool>("untrustedServer");
        QTest::newRow("self-signed server") << true;
        QTest::newRow("test CA not configured") << false;
    }
    void untrustedGetsNoAuth()
    {
        QFETCH(bool, untrustedServer);
        const int port = untrustedServer ? portUntrusted : portTls;
        // The flag also decides whether the CA is configured. The self-signed server is refused
        // even with the CA set, and the good server is refused once the CA is removed, so each row
        // has one cause of failure.
        setPorts(port, portStartTls, untrustedServer);
        // Earlier tests have logged in on the trusted port, so only the difference counts.
        const int before = authAttempts(port).size();
        const QString recipient = uniqueRecipient();
        Smtp smtp(user, password, "127.0.0.1", 1, 30000);
        QSignalSpy stops(&smtp, &Smtp::ficheloadingStop);
        smtp.setText("Nouvelle commande", "<p>x</p>");
        QVERIFY(!smtp.sendNewFicheMail(recipient));
        QTest::qWait(100);
        // A refused connection must still report the stop, exactly once, or a waiting user
        // interface would hang.
        QCOMPARE(stops.count(), 1);
        QCOMPARE(authAttempts(port).size(), before);
        QJsonObject meta;
        QByteArray raw;
        QVERIFY(!findStored(recipient, &meta, &raw));
    }

    void wrongPassword()
    {
        setPorts(portTls, portStartTls);
        const int before = authAttempts(portStartTls).size();
        const QString recipient = uniqueRecipient();
        // Appending a character guarantees a password that differs from the real one, whatever
        // that is.
        Smtp smtp(user, password + "x", "127.0.0.1", 0, 30000);
        QSignalSpy stops(&smtp, &Smtp::ficheloadingStop);
        QSignalSpy ok(&smtp, &Smtp::sendSuccess);
        smtp.setText("Nouvelle commande", "<p>x</p>");
        QVERIFY(!smtp.sendNewFicheMail(recipient));
        QTest::qWait(100);
        QCOMPARE(stops.count(), 1);
        QCOMPARE(ok.count(), 0);
        const QList<QJsonObject> attempts = authAttempts(portStartTls).mid(before);
        // Exactly one attempt: a refused password is not tried again, nor with another mechanism.
        QCOMPARE(attempts.size(), 1);
        QCOMPARE(attempts[0]["mechanism"].toString(), QString("LOGIN"));
        QVERIFY(!attempts[0]["ok"].toBool());
        // The password went out only after STARTTLS had encrypted the connection.
        QVERIFY(attempts[0]["encrypted"].toBool());
        QJsonObject meta;
        QByteArray raw;
        QVERIFY(!findStored(recipient, &meta, &raw));
    }
};

// Qt Test runs the private slots in the order they are declared. The moc file is included below
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestSmtpServer)
#include "tst_smtp_server.moc"
