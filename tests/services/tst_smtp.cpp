// The mail client against a scripted SMTP server on 127.0.0.1 that speaks TLS with a
// throwaway certificate authority made for this run: message layout on the wire, the
// reply-driven dialogue, broken dialogues and the threading of the order mail.

#include "mailreader.h"
#include "noticerecorder.h"
#include "smtp.h"
#include "testhome.h"

#include <QJsonArray>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>
#include <QtTest>

namespace {

// The login name doubles as the sender address: dialogue() expects it in the From header and, in
// base64, as the first credential line.
const QString User = QStringLiteral("sender@chromalyne.test");
const QString Password = QStringLiteral("s3cret-Pa55word");
const QString Lab = QStringLiteral("lab@chromalyne.test");

// A scripted SMTP server. By default it behaves like a well-mannered server (greeting,
// multi-line EHLO, STARTTLS, AUTH LOGIN, MAIL, RCPT, DATA, QUIT); `script` replaces the
// reply to a command by chunks written one by one with a pause between them, so that the
// client sees them in separate reads. Chunks "<close>" (hang up), "<tls>" (start TLS) and
// "<none>" (say nothing) are actions.
class FakeSmtp : public QTcpServer
{
public:
    // Keys are the command verbs in capitals, plus GREETING, USER, PASS and BODY for the replies
    // that follow no verb. An entry replaces the whole default list, so a scripted STARTTLS
    // without "<tls>" leaves the connection in clear text.
    QMap<QByteArray, QList<QByteArray>> script;
    // Must agree with the TLS flag given to the client; notice() derives that flag from it.
    bool implicitTls = false;
    // Wait before the first chunk of a reply, the greeting included; chunkGapMs is the wait
    // between text chunks.
    int replyDelayMs = 0;
    int chunkGapMs = 40;
    // Once DATA has come, the body is left unread in the socket until drain() is called.
    bool stallInBody = false;
    // PEM files, opened anew for each connection, so they must be set before a client connects.
    QString certFile, keyFile;

    // Keys in order of arrival. The two credential lines appear as USER and PASS; the greeting and
    // the body leave no entry.
    QList<QByteArray> commands;
    // Runs parallel to commands: entry i tells whether the socket was encrypted when command i was
    // read.
    QList<bool> encrypted;
    // The lines as received, still in base64: the user name, then the password.
    QByteArrayList credentialLines;
    // The raw body with its doubled periods and the closing period line. Tests cut the last three
    // bytes (".", CR, LF) and unstuff the rest before parsing it.
    QByteArray data;
    int connections = 0;

    bool received(const QByteArray& command) const { return commands.contains(command); }
    // Takes whatever of the body has arrived by now.
    void drain()
    {
        if (conn)
            data += conn->readAll();
    }

protected:
    void incomingConnection(qintptr fd) override
    {
        // QTcpServer would create a plain QTcpSocket by itself; TLS needs the descriptor in a
        // QSslSocket. As a child of the server, the socket goes away with it.
        auto* s = new QSslSocket(this);
        s->setSocketDescriptor(fd);
        QFile cert(certFile), key(keyFile);
        cert.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        s->setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
        s->setPrivateKey(QSslKey(&key, QSsl::Rsa, QSsl::Pem));
        // The client is not asked for a certificate; only the client verifies the other side here.
        s->setPeerVerifyMode(QSslSocket::VerifyNone);
        // One connection is served at a time: a new one takes the place of the last, and the
        // dialogue starts again in Command mode.
        conn = s;
        mode = Command;
        ++connections;
        connect(s, &QSslSocket::readyRead, this, [this] { onRead(); });
        // Starts before the greeting is written, so the greeting already travels encrypted;
        // QSslSocket holds back what is written during the handshake.
        if (implicitTls)
            s->startServerEncryption();
        reply("GREETING");
    }

private:
    // What the next bytes mean. AUTH leads to AuthUser, AuthPass and back to Command; DATA leads
    // to Body until the closing period line.
    enum Mode { Command, AuthUser, AuthPass, Body };
    QPointer<QSslSocket> conn;
    Mode mode = Command;

    // The well-mannered replies. A verb without an entry here, such as RSET, is answered with 500.
    static QList<QByteArray> defaults(const QByteArray& key)
    {
        if (key == "GREETING")
            return {"220 fake.test ESMTP\r\n"};
        if (key == "EHLO")
            return {"250-fake.test\r\n250-AUTH LOGIN\r\n250 STARTTLS\r\n"};
        // The go-ahead must leave in clear text, so the switch to TLS is a second chunk after it.
        if (key == "STARTTLS")
            return {"220 go ahead\r\n", "<tls>"};
        if (key == "AUTH")
            return {"334 VXNlcm5hbWU6\r\n"};
        if (key == "USER")
            return {"334 UGFzc3dvcmQ6\r\n"};
        if (key == "PASS")
            return {"235 2.7.0 Authentication successful\r\n"};
        if (key == "MAIL" || key == "RCPT")
            return {"250 OK\r\n"};
        if (key == "DATA")
            return {"354 End data with <CR><LF>.<CR><LF>\r\n"};
        if (key == "BODY")
            return {"250 OK queued\r\n"};
        if (key == "QUIT")
            return {"221 Bye\r\n", "<close>"};
        return {"500 unknown\r\n"};
    }

    void onRead()
    {
        // One readyRead may bring several lines, or a command together with the next, so the loop
        // runs until no whole line is left.
        while (conn) {
            if (mode == Body) {
                if (stallInBody)
                    return;
                data += conn->readAll();
                // The end mark may be split over two reads, so the test looks at the whole body
                // gathered so far and not at the last piece.
                if (!data.endsWith("\r\n.\r\n"))
                    return;
                mode = Command;
                reply("BODY");
                continue;
            }
            // Half a line stays in the socket until a later readyRead completes it.
            if (!conn->canReadLine())
                return;
            QByteArray line = conn->readLine().trimmed();
            QByteArray key;
            // The two lines after AUTH are data and not verbs, so they get fixed keys. That lets a
            // script answer them through "USER" and "PASS".
            if (mode == AuthUser) {
                key = "USER";
                credentialLines << line;
                mode = AuthPass;
            } else if (mode == AuthPass) {
                key = "PASS";
                credentialLines << line;
                mode = Command;
            } else {
                // The verb alone is the key: "MAIL FROM:<...>" becomes "MAIL". The mode set below
                // follows the verb and not the reply, so after a scripted refusal of DATA further
                // bytes still count as body.
                key = line.split(' ').first().toUpper();
                if (key == "AUTH")
                    mode = AuthUser;
                else if (key == "DATA") {
                    mode = Body;
                    if (stallInBody) {
                        // Stop taking bytes: the kernel buffers fill up and the upload stalls.
                        conn->setReadBufferSize(16384);
                        // The call above caps Qt's own buffer, this one the kernel's. Capping only
                        // the kernel's would not do, as Qt would go on emptying it into memory.
                        conn->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16384);
                    }
                }
            }
            // Logged before the reply is chosen, so a command that is answered by hanging up still
            // counts as received; the row "hang-up after AUTH" relies on this.
            commands << key;
            encrypted << conn->isEncrypted();
            reply(key);
        }
    }

    void reply(const QByteArray& key)
    {
        // Tests for the key and not for an empty list: a key scripted with no chunks means silence
        // and not the default reply.
        const QList<QByteArray> chunks = script.contains(key) ? script.value(key) : defaults(key);
        // Even with a delay of 0 the reply is written from the event loop, after onRead() or
        // incomingConnection() has returned. The chunks are captured by value, as the local list
        // is gone by then.
        QTimer::singleShot(replyDelayMs, this, [this, chunks] { writeChunks(chunks); });
    }

    // Handles the first chunk and passes the rest to itself, through a timer when text follows.
    // "22", "0 fake" and ".test" thus go out in three writes, 40 ms apart by default. The list is
    // taken by value because each call shortens it.
    void writeChunks(QList<QByteArray> chunks)
    {
        if (!conn || chunks.isEmpty())
            return;
        const QByteArray c = chunks.takeFirst();
        // disconnectFromHost() still sends what is waiting to be written before it closes. Chunks
        // after "<close>" are dropped.
        if (c == "<close>") {
            conn->disconnectFromHost();
            return;
        }
        if (c == "<tls>") {
            // Pushes the go-ahead out before the socket changes over, so that it is not caught up
            // in the encrypted stream.
            conn->flush();
            conn->startServerEncryption();
        } else if (c != "<none>") {
            conn->write(c);
            conn->flush();
        }
        if (chunks.isEmpty())
            return;
        // An action follows its reply at once (TLS must start before the client's hello).
        if (chunks.first() == "<tls>" || chunks.first() == "<close>")
            writeChunks(chunks);
        else
            QTimer::singleShot(chunkGapMs, this, [this, chunks] { writeChunks(chunks); });
    }
};

// Closes the next modal message box and remembers its title and text.
QStringList capturedLog;
// Stands in for the Qt message handler during credentialsNeverLogged() and prints nothing
// meanwhile. The list has no lock, so this is meant for sends that log from a single thread, as
// those made through notice() do.
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    capturedLog << msg;
}

} // namespace

// Runs the client against a FakeSmtp in the same process. A test sets up the server's script and
// flags, calls useServer() to make it listen and to point the client's settings at it, sends, and
// then reads what the server recorded. The servers live on the test's thread, so they answer only
// while that thread runs an event loop: a send from this thread has to run one while it waits, and
// a test that uses a worker must not block.
class TestSmtp : public QObject
{
    Q_OBJECT
    TestHome home;
    // Filled once by initTestCase() and deleted with its files when the test object goes.
    QTemporaryDir certs;

    // Starts the server on this machine and directs the client to it. Call it before the client is
    // created, since the settings tell the client which port to use.
    void useServer(FakeSmtp& server, bool untrusted = false)
    {
        // The untrusted pair is the one that untrustedCertificate() expects the client to turn
        // down.
        server.certFile = certs.filePath(untrusted ? "untrusted.crt" : "server.crt");
        server.keyFile = certs.filePath(untrusted ? "untrusted.key" : "server.key");
        // No port is given, so the system picks a free one and parallel runs do not collide.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QSettings s(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
        // Both keys get the same port, so the client reaches this server whichever TLS path it
        // takes.
        s.setValue("SMTP/portTls", server.serverPort());
        s.setValue("SMTP/portStartTls", server.serverPort());
    }

    // Signals are counted and not merely noted, so that a second stop or success shows up as 2.
    struct Outcome
    {
        bool result = false;
        int stops = 0;
        int successes = 0;
    };

    // One HTML notice, sent on this thread (the object's), as the order sending does.
    Outcome notice(FakeSmtp& server, int timeoutMs = 5000, const QString& body = "<p>Nouvelle commande</p>",
                   const QString& recipient = Lab, const QString& subject = "Nouvelle commande")
    {
        // The flag 1 asks for TLS from the first byte, 0 for STARTTLS; it has to match the way the
        // server opens the connection.
        Smtp smtp(User, Password, "127.0.0.1", server.implicitTls ? 1 : 0, timeoutMs);
        // The spies must be in place before the send, as the signals may come while it is still
        // running.
        QSignalSpy stops(&smtp, &Smtp::ficheloadingStop);
        QSignalSpy ok(&smtp, &Smtp::sendSuccess);
        smtp.setText(subject, body);
        Outcome o;
        o.result = smtp.sendNewFicheMail(recipient);
        QTest::qWait(100); // a late second stop or success would show here
        o.stops = stops.count();
        o.successes = ok.count();
        return o;
    }

private slots:
    // Qt Test runs this first and skips the tests if it fails, so they can count on the
    // certificate files being there.
    void initTestCase()
    {
        QVERIFY(certs.isValid());
        QProcess p;
        p.start("bash", {CHROMALYNE_SOURCE_DIR "/tools/make-test-ca.sh", certs.path()});
        // QVERIFY covers a script that cannot start or hangs for a minute; the exit code below
        // covers one that runs but fails.
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QSettings s(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
        // Names the authority made for this run, which no system store knows; without it
        // server.crt has nothing to be checked against.
        s.setValue("SMTP/caCertificates", certs.filePath("ca.crt"));
    }

    void portFollowsTlsFlag_data()
    {
        QTest::addColumn<int>("tls");
        QTest::addColumn<int>("port");
        QTest::newRow("0: STARTTLS port") << 0 << 587;
        QTest::newRow("1: implicit TLS port") << 1 << 465;
        // The flag may also be the port number itself: 465 means the same as 1.
        QTest::newRow("465: implicit TLS port") << 465 << 465;
    }
    void portFollowsTlsFlag()
    {
        QFETCH(int, tls);
        QFETCH(int, port);
        QSettings s(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
        // With both keys gone the standard ports 587 and 465 must come out. Tests that connect are
        // not disturbed by this, nor by the values set below, since useServer() writes both keys
        // again.
        s.remove("SMTP/portTls");
        s.remove("SMTP/portStartTls");
        QCOMPARE(Smtp(User, Password, "127.0.0.1", tls, 30000).port(), port);
        s.setValue("SMTP/portTls", 38465);
        s.setValue("SMTP/portStartTls", 38587);
        // The standard port of the row tells which of the two keys should apply: a row with 465
        // must now give 38465, one with 587 must give 38587.
        QCOMPARE(Smtp(User, Password, "127.0.0.1", tls, 30000).port(), port == 465 ? 38465 : 38587);
    }

    // Both paths: the exact command sequence, and nothing of the account before TLS.
    void dialogue_data()
    {
        QTest::addColumn<bool>("implicitTls");
        QTest::addColumn<QList<QByteArray>>("sequence");
        // The second EHLO is needed because the client has to forget what the server said before
        // TLS and ask again over the encrypted connection.
        QTest::newRow("STARTTLS") << false << QList<QByteArray>{"EHLO", "STARTTLS", "EHLO", "AUTH", "USER",
                                                                "PASS", "MAIL",     "RCPT", "DATA", "QUIT"};
        QTest::newRow("implicit TLS, EHLO twice")
            << true << QList<QByteArray>{"EHLO", "EHLO", "AUTH", "USER", "PASS", "MAIL", "RCPT", "DATA", "QUIT"};
    }
    void dialogue()
    {
        QFETCH(bool, implicitTls);
        QFETCH(QList<QByteArray>, sequence);
        FakeSmtp server;
        server.implicitTls = implicitTls;
        useServer(server);
        const Outcome o = notice(server);
        QVERIFY(o.result);
        QCOMPARE(o.successes, 1);
        QCOMPARE(o.stops, 1);
        // The whole sequence is compared, so a command that is repeated, missing or out of place
        // fails here.
        QCOMPARE(server.commands, sequence);
        // Runs after the sequence check, which has proved that these three commands are present;
        // alone, the loop would pass if they were missing.
        for (int i = 0; i < server.commands.size(); ++i)
            if (server.commands[i] == "AUTH" || server.commands[i] == "USER" || server.commands[i] == "PASS")
                QVERIFY2(server.encrypted[i], server.commands[i].constData());
        QCOMPARE(server.credentialLines, (QByteArrayList{User.toUtf8().toBase64(), Password.toUtf8().toBase64()}));
        // Cutting three bytes removes the closing ".", CR and LF but leaves the line break before
        // them, which belongs to the body. Unstuffing then takes back the doubled periods, as a
        // receiving server would.
        const QJsonObject mail = MailReader::parse(MailReader::unstuff(server.data.chopped(3)));
        QCOMPARE(mail["content_type"].toString(), QString("multipart/mixed"));
        QCOMPARE(mail["boundary"].toString(), QString("frontier"));
        QCOMPARE(mail["to"].toString(), Lab);
        QCOMPARE(mail["from"].toString(), User);
        const QJsonArray parts = mail["parts"].toArray();
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts[0].toObject()["content_type"].toString(), QString("text/html"));
        // Only the start is compared, because the encoded text is followed by a line break before
        // the boundary.
        QVERIFY(parts[0].toObject()["text"].toString().startsWith("<p>Nouvelle commande</p>"));
    }

    // Quoted-printable: 7-bit, lines of 76 characters at most, escapes never split, blanks at a
    // line's end and "=" escaped, and no line that could pass for the boundary.
    void quotedPrintable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("plain") << "Bonjour, voici la commande." << QByteArray("Bonjour, voici la commande.");
        QTest::newRow("equals sign") << "a=b" << QByteArray("a=3Db");
        QTest::newRow("accents") << QString::fromUtf8("émail") << QByteArray("=C3=A9mail");
        // A blank at the end of a line may be lost on the way, so the space becomes =20 and the
        // tab =09. Inside a line, as in the next row, both stay.
        QTest::newRow("blank at the end") << "a \nb\t" << QByteArray("a=20\nb=09");
        QTest::newRow("blanks inside") << "a b\tc" << QByteArray("a b\tc");
        // CR LF, a lone CR and LF all become LF here. The CR LF of the wire is put in later, as
        // bodyLines() shows.
        QTest::newRow("line breaks of any form") << "a\r\nb\rc\n" << QByteArray("a\nb\nc\n");
        // Escaping the first hyphen is enough: the line no longer begins with "--" and decodes to
        // the same text.
        QTest::newRow("boundary-like line") << "x\n--frontier--" << QByteArray("x\n=2D-frontier--");
        QTest::newRow("periods stay (SMTP stuffs them)") << ".\n.5" << QByteArray(".\n.5");
        QTest::newRow("76 characters") << QString(76, 'a') << QByteArray(76, 'a');
        // The "=" of a soft line break counts towards the 76, so 75 letters and "=" fill the first
        // line and two letters remain. Exactly 76 letters, the row before, need no break.
        QTest::newRow("77 characters") << QString(77, 'a') << QByteArray(75, 'a') + "=\n" + QByteArray(2, 'a');
        // The letter é is the bytes C3 A9. After 74 letters the escape =C3 would end in column 77,
        // so it moves to the next line whole.
        QTest::newRow("escape not split")
            << QString(74, 'a') + QString::fromUtf8("é") << QByteArray(74, 'a') + "=\n=C3=A9";
        QTest::newRow("control characters") << QString::fromLatin1("a\x01\x7F") << QByteArray("a=01=7F");
        QTest::newRow("empty") << "" << QByteArray();
    }
    void quotedPrintable()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        QCOMPARE(Smtp::quotedPrintable(text), encoded);
    }

    // Whatever the text, every line fits and decoding gives the text back.
    void quotedPrintableRoundTrip()
    {
        // Eight characters of one, two and three UTF-8 bytes, with blanks and "=". A run of them
        // takes 23 characters when encoded without a break, which divides neither 75 nor 76, so
        // the line breaks fall at different places in the run.
        const QString alphabet = QString::fromUtf8("aé =\t€.-");
        QString text;
        for (int i = 0; i < 3000; ++i)
            text += alphabet.at(i % alphabet.size());
        // Adds the cases that the pattern lacks: a period alone on a line, one at the start of a
        // line, 200 spaces before a line break, and a character that takes two QChars and four
        // UTF-8 bytes, in a line too long for 76 columns.
        text += "\n.\n.début\n" + QString(200, ' ') + "\n" + QString::fromUtf8("😀") + QString(75, 'x') + "\n";
        const QByteArray qp = Smtp::quotedPrintable(text);
        QByteArray decoded;
        const QList<QByteArray> lines = qp.split('\n');
        for (int l = 0; l < lines.size(); ++l) {
            const QByteArray& line = lines[l];
            QVERIFY2(line.size() <= 76, line.constData());
            // Escapes make the result pure ASCII, and the encoder breaks lines with LF alone, so a
            // CR would be a leftover of the input.
            for (const char c : line)
                QVERIFY(uchar(c) < 128 && c != '\r');
            // Set when the line ends in "=": the break was put in by the encoder and must not show
            // up in the decoded text.
            bool soft = false;
            for (int i = 0; i < line.size(); ++i) {
                if (line[i] != '=') {
                    decoded += line[i];
                } else if (i == line.size() - 1) {
                    soft = true;
                } else {
                    // Reads the two hex digits after "=", so "=C3" gives the byte C3. The two
                    // digits are skipped here and the "=" by the loop's own step.
                    decoded += char(line.mid(i + 1, 2).toInt(nullptr, 16));
                    i += 2;
                }
            }
            // A line cut by a soft break ends in "=" and passes even if a blank stands before it.
            QVERIFY(line.isEmpty() || (line.back() != ' ' && line.back() != '\t'));
            // split() gives one more piece than there are line breaks, so the last piece gets
            // none.
            if (!soft && l + 1 < lines.size())
                decoded += '\n';
        }
        QCOMPARE(QString::fromUtf8(decoded), text);
    }

    // What goes on the wire after DATA: CR LF everywhere and SMTP transparency.
    void bodyLines_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("wire");
        // The CR LF at the start of the expected bytes stands for the empty line after the part's
        // headers. The period is doubled because a lone one would end the mail at that point.
        QTest::newRow("single period") << "a\n.\nb" << QByteArray("\r\na\r\n..\r\nb\r\n");
        QTest::newRow("two periods") << "a\n..\nb" << QByteArray("\r\na\r\n...\r\nb\r\n");
        // The rule holds for a period at the start of any line, not just a lone one: sent as it
        // is, ".5 mm" would arrive as "5 mm", since the receiver removes a leading period.
        QTest::newRow("period and digit") << "a\n.5 mm\nb" << QByteArray("\r\na\r\n..5 mm\r\nb\r\n");
        QTest::newRow("line feeds only") << "un\ndeux\ntrois" << QByteArray("\r\nun\r\ndeux\r\ntrois\r\n");
        QTest::newRow("CR LF typed") << "un\r\ndeux" << QByteArray("\r\nun\r\ndeux\r\n");
        QTest::newRow("lone CR") << "un\rdeux" << QByteArray("\r\nun\r\ndeux\r\n");
        // The dash is the bytes E2 80 93 and é is C3 A9, so the wire stays 7-bit whatever the
        // text.
        QTest::newRow("UTF-8") << QString::fromUtf8("teinte A2 – émail")
                               << QByteArray("\r\nteinte A2 =E2=80=93 =C3=A9mail\r\n");
    }
    void bodyLines()
    {
        QFETCH(QString, body);
        QFETCH(QByteArray, wire);
        FakeSmtp server;
        useServer(server);
        QVERIFY(notice(server, 5000, body).result);
        // The header text here already ends with the empty line, so mid(2) drops the CR LF with
        // which the expected bytes begin. The boundary that follows proves that nothing was added
        // after the text.
        QVERIFY2(server.data.contains("Content-Type: text/html; charset=\"UTF-8\"\r\n"
                                      "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                                      + wire.mid(2) + "--frontier"),
                 server.data.constData());
        // The last boundary, an empty line, then the period line that ends DATA.
        QVERIFY(server.data.endsWith("--frontier--\r\n\r\n.\r\n"));
        // No bare CR or LF anywhere.
        const QByteArray d = server.data;
        // Checks the pairs both ways: a CR must have an LF after it, and an LF a CR before it.
        for (int i = 0; i < d.size(); ++i) {
            if (d[i] == '\r')
                QVERIFY(i + 1 < d.size() && d[i + 1] == '\n');
            if (d[i] == '\n')
                QVERIFY(i > 0 && d[i - 1] == '\r');
        }
    }

    // Header values and addresses with a line break, or that are not one mailbox, are
    // refused before any connection; the transfer mark still ends once.
    void refusedHeaders_data()
    {
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<QString>("subject");
        // Written as it is, the text after the break would become a header line of its own.
        QTest::newRow("CR LF in recipient") << "lab@chromalyne.test\r\nBcc: x@evil.test"
                                            << "Objet";
        QTest::newRow("LF in recipient") << "lab@chromalyne.test\nRCPT TO:<x@evil.test>"
                                         << "Objet";
        // In a regular expression "$" also matches before a final line feed, so a check that ends
        // in "$" alone would let this one through.
        QTest::newRow("final LF in recipient") << "lab@chromalyne.test\n"
                                               << "Objet";
        QTest::newRow("final CR LF in recipient") << "lab@chromalyne.test\r\n"
                                                  << "Objet";
        // One mailbox is allowed; a comma list is refused as a whole and not cut down to its first
        // address.
        QTest::newRow("two recipients") << "lab@chromalyne.test, x@evil.test"
                                        << "Objet";
        QTest::newRow("angle brackets") << "lab@chromalyne.test>\r\nRSET"
                                        << "Objet";
        QTest::newRow("no domain") << "lab@"
                                   << "Objet";
        QTest::newRow("empty") << ""
                               << "Objet";
        QTest::newRow("CR LF in subject") << Lab << "Objet\r\nBcc: x@evil.test";
        QTest::newRow("lone LF in subject") << Lab << "Objet\nX-Evil: 1";
    }
    void refusedHeaders()
    {
        QFETCH(QString, recipient);
        QFETCH(QString, subject);
        FakeSmtp server;
        useServer(server);
        const Outcome o = notice(server, 5000, "corps", recipient, subject);
        QVERIFY(!o.result);
        QCOMPARE(o.successes, 0);
        // The caller shows a transfer mark that only the stop signal ends, so a refusal must send
        // it too, and once.
        QCOMPARE(o.stops, 1);
        // Shows that the refusal came before the connection, not from a server reply.
        QCOMPARE(server.connections, 0);
    }

    void refusedSender_data()
    {
        QTest::addColumn<QString>("sender");
        // Between the angle brackets of the sender command this value would close the first
        // address and begin a second command.
        QTest::newRow("command after CR LF") << "sender@chromalyne.test>\r\nRCPT TO:<x@evil.test";
        QTest::newRow("final LF") << "sender@chromalyne.test\n";
    }
    void refusedSender()
    {
        QFETCH(QString, sender);
        FakeSmtp server;
        useServer(server);
        // Built directly, because notice() always uses the constant User as the sender.
        Smtp smtp(sender, Password, "127.0.0.1", 0, 5000);
        QSignalSpy stops(&smtp, &Smtp::ficheloadingStop);
        QVERIFY(!smtp.sendNewFicheMail(Lab));
        QCOMPARE(stops.count(), 1);
        QCOMPARE(server.connections, 0);
    }

    // The plausibility check looks at the whole text.
    void plausibleAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("plausible");
        QTest::newRow("plain") << "lab@chromalyne.test" << true;
        QTest::newRow("final LF") << "lab@chromalyne.test\n" << false;
        QTest::newRow("leading LF") << "\nlab@chromalyne.test" << false;
        QTest::newRow("final CR") << "lab@chromalyne.test\r" << false;
        // The NUL is appended as a QChar, since a string literal converted to QString would end at
        // it.
        QTest::newRow("final NUL") << QString("lab@chromalyne.test") + QChar(0) << false;
        // 0xD800 is the first half of a pair with no second half, so it has no valid UTF-8 form.
        QTest::newRow("unpaired surrogate") << QString("lab@chromalyne.test") + QChar(0xD800) << false;
    }
    void plausibleAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, plausible);
        QCOMPARE(Smtp::isPlausibleAddress(address), plausible);
    }

    void encodedSubject_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::newRow("ASCII stays") << "Commande 12 - Cabinet Dupont";
        QTest::newRow("accents") << QString::fromUtf8("Commande prothèse – cabinet Hélène");
        // The phrase has 18 characters, so eight of them make 144, more than the 75 that one
        // encoded word may hold. The tooth at the end is a surrogate pair, which must not be cut
        // between two words.
        QTest::newRow("long, beyond one encoded word")
            << QString::fromUtf8("Prothèse amovible ").repeated(8) + QString::fromUtf8("\U0001F9B7 dent");
    }
    void encodedSubject()
    {
        QFETCH(QString, subject);
        FakeSmtp server;
        useServer(server);
        QVERIFY(notice(server, 5000, "corps", Lab, subject).result);
        // The first empty line ends the mail's own headers; those of the parts are not looked at
        // here.
        const QByteArray mailBytes = MailReader::unstuff(server.data.chopped(3));
        // Every header line is ASCII and within the line limit.
        const QByteArray headers = mailBytes.left(mailBytes.indexOf("\r\n\r\n"));
        for (const QByteArray& line : headers.split('\n')) {
            QVERIFY(line.size() <= 77); // 76 and the CR
            for (char c : line)
                QVERIFY(uchar(c) < 0x80);
        }
        // Getting the exact text back also shows that the blanks between encoded words are dropped
        // while those of the subject survive.
        QCOMPARE(MailReader::parse(mailBytes)["subject"].toString(), subject);
    }

    void filenameParameter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parameter");
        QTest::newRow("token") << "Commande.pdf"
                               << "filename=Commande.pdf";
        // A space is not allowed in a bare token, so the name goes between quotes; in the next row
        // a quote inside the name gets a backslash.
        QTest::newRow("space") << "Bon de commande.pdf"
                               << "filename=\"Bon de commande.pdf\"";
        QTest::newRow("quote") << "a\"b.pdf"
                               << "filename=\"a\\\"b.pdf\"";
        // The extended form: the character set, an empty language between the two apostrophes,
        // then the UTF-8 bytes in percent form, é being %C3%A9.
        QTest::newRow("non-ASCII") << QString::fromUtf8("Photo_sourire_é.jpg")
                                   << "filename*=UTF-8''Photo_sourire_%C3%A9.jpg";
        // The whole name must be a token: a final line feed is not part of one.
        QTest::newRow("final LF") << "Commande.pdf\n"
                                  << "filename*=UTF-8''Commande.pdf%0A";
        // A tab is a control character, so the name takes the percent form (%09) and not quotes as
        // a space does.
        QTest::newRow("tab") << "Bon\tde.pdf"
                             << "filename*=UTF-8''Bon%09de.pdf";
    }
    void filenameParameter()
    {
        QFETCH(QString, name);
        QFETCH(QString, parameter);
        QCOMPARE(Smtp::filenameParameter(name), parameter);
    }

    // Replies the client must read correctly however they come, and replies it must refuse.
    void brokenDialogues_data()
    {
        QTest::addColumn<bool>("implicitTls");
        QTest::addColumn<QStringList>("script"); // "KEY" then chunks, separated by "|"
        QTest::addColumn<bool>("expectSuccess");
        // Whether the AUTH line should reach the server. False means that the client must stop
        // before it shows anything of the account.
        QTest::addColumn<bool>("expectAuth");
        QTest::addColumn<int>("timeoutMs");

        // A "-" after the code means that more lines follow; the reply ends with the line that has
        // a space there.
        QTest::newRow("multi-line EHLO in one read")
            << false << QStringList{"EHLO|250-a\r\n250-b\r\n250-SIZE 1000\r\n250 STARTTLS\r\n"} << true << true << 5000;
        // The code 220 arrives as "22" and "0", so the client has to gather bytes up to the line
        // end before it reads a code.
        QTest::newRow("greeting split inside the code")
            << false << QStringList{"GREETING|22|0 fake|.test\r\n"} << true << true << 5000;
        QTest::newRow("EHLO split inside a line and before its final line")
            << true << QStringList{"EHLO|250-fake.te|st\r\n250-AUTH LO|GIN\r\n|250 HELP\r\n"} << true << true << 5000;
        QTest::newRow("continuation lines of the body reply split")
            << true << QStringList{"BODY|250-queued\r\n|250 as 12\r\n"} << true << true << 5000;
        // A code without text or a space after it is a complete final line as well.
        QTest::newRow("bare code as final line") << true << QStringList{"PASS|235\r\n"} << true << true << 5000;
        QTest::newRow("multi-line refusal of the greeting")
            << false << QStringList{"GREETING|554-not now\r\n|554 go away\r\n"} << false << false << 5000;
        QTest::newRow("STARTTLS refused")
            << false << QStringList{"STARTTLS|454 TLS not available\r\n"} << false << false << 5000;
        // "<tls>" is left out, so the server says yes and goes on in clear text. The client must
        // give up and not fall back to an unencrypted login.
        QTest::newRow("STARTTLS accepted but no TLS")
            << false << QStringList{"STARTTLS|220 go ahead\r\n", "EHLO|250 AUTH LOGIN\r\n"} << false << false << 3000;
        // The second line comes in the same chunk as the go-ahead, before TLS. It must not be
        // taken for the answer to the EHLO sent once the connection is encrypted.
        QTest::newRow("clear-text reply injected after STARTTLS")
            << false << QStringList{"STARTTLS|220 go ahead\r\n250 AUTH LOGIN\r\n|<tls>"} << false << false << 5000;
        QTest::newRow("AUTH refused") << true << QStringList{"AUTH|504 no\r\n"} << false << true << 5000;
        QTest::newRow("password refused") << true << QStringList{"PASS|535 5.7.8 bad\r\n"} << false << true << 5000;
        QTest::newRow("sender refused") << true << QStringList{"MAIL|550 no\r\n"} << false << true << 5000;
        QTest::newRow("recipient refused") << true << QStringList{"RCPT|550 no such user\r\n"} << false << true << 5000;
        QTest::newRow("DATA refused") << true << QStringList{"DATA|554 no\r\n"} << false << true << 5000;
        QTest::newRow("body refused") << true << QStringList{"BODY|552 too big\r\n"} << false << true << 5000;
        QTest::newRow("221 in mid-dialogue")
            << true << QStringList{"MAIL|221 closing\r\n|<close>"} << false << true << 5000;
        // 221 means that the server is closing the dialogue; the client must treat it as a failure
        // even if the connection stays open.
        QTest::newRow("221 without hanging up") << true << QStringList{"RCPT|221 closing\r\n"} << false << true << 5000;
        QTest::newRow("hang-up after AUTH") << true << QStringList{"AUTH|<close>"} << false << true << 5000;
        // Silence can only end by the time-out, so the silent rows use a short one of 800 ms.
        QTest::newRow("no greeting") << false << QStringList{"GREETING|<none>"} << false << false << 800;
        QTest::newRow("no greeting over TLS") << true << QStringList{"GREETING|<none>"} << false << false << 800;
        QTest::newRow("no reply to the body") << true << QStringList{"BODY|<none>"} << false << true << 800;
        // 8003 characters without a line end: the reply never becomes complete, and the send must
        // fail all the same.
        QTest::newRow("endless reply line")
            << true << QStringList{"MAIL|250" + QString(8000, 'x')} << false << true << 5000;
    }
    void brokenDialogues()
    {
        QFETCH(bool, implicitTls);
        QFETCH(QStringList, script);
        QFETCH(bool, expectSuccess);
        QFETCH(bool, expectAuth);
        QFETCH(int, timeoutMs);
        FakeSmtp server;
        server.implicitTls = implicitTls;
        for (const QString& entry : script) {
            // "GREETING|22|0 fake|.test" gives the key GREETING and three chunks. The "|" can
            // therefore not be part of a reply, and the rows write their own CR LF.
            QList<QByteArray> parts;
            for (const QString& p : entry.split('|'))
                parts << p.toUtf8();
            const QByteArray key = parts.takeFirst();
            server.script.insert(key, parts);
        }
        useServer(server);
        const Outcome o = notice(server, timeoutMs);
        QCOMPARE(o.result, expectSuccess);
        QCOMPARE(o.successes, expectSuccess ? 1 : 0);
        // Holds for good and bad dialogues alike: one send, one stop.
        QCOMPARE(o.stops, 1);
        QCOMPARE(server.received("AUTH"), expectAuth);
        if (!expectAuth)
            QVERIFY(server.credentialLines.isEmpty());
    }

    // A certificate that the client does not trust ends the dialogue before anything of
    // the account is sent, on both paths.
    void untrustedCertificate_data()
    {
        QTest::addColumn<bool>("implicitTls");
        QTest::newRow("STARTTLS") << false;
        QTest::newRow("implicit TLS") << true;
    }
    void untrustedCertificate()
    {
        QFETCH(bool, implicitTls);
        FakeSmtp server;
        server.implicitTls = implicitTls;
        // True selects the untrusted pair; the rest of the server behaves normally, so the
        // certificate alone can end the dialogue.
        useServer(server, true);
        const Outcome o = notice(server);
        QVERIFY(!o.result);
        QCOMPARE(o.stops, 1);
        QVERIFY(!server.received("AUTH"));
        QVERIFY(server.credentialLines.isEmpty());
    }

    // The server stops reading in the middle of a large body: the client gives up once no
    // more bytes leave for the time-out, and ends the transfer mark once.
    void stalledUpload()
    {
        FakeSmtp server;
        server.implicitTls = true;
        server.stallInBody = true;
        useServer(server);
        QElapsedTimer t;
        t.start();
        // 12 MiB is meant to be far more than the capped buffers take, so the upload cannot
        // complete by being parked in them.
        const Outcome o = notice(server, 1000, QString(12 * 1024 * 1024, 'x'));
        QVERIFY(!o.result);
        QCOMPARE(o.successes, 0);
        QCOMPARE(o.stops, 1);
        QVERIFY(server.received("DATA"));
        // A loose upper bound: the one-second time-out runs from the last bytes that left, so the
        // total may exceed a second, but the send must not hang.
        QVERIFY(t.elapsed() < 20000);
        // The client gave up in the middle of the upload, not after it.
        server.drain();
        QVERIFY(!server.data.endsWith("\r\n.\r\n"));
    }

    // A dialogue much longer than the time-out succeeds as long as it keeps moving.
    void slowButMovingDialogue()
    {
        FakeSmtp server;
        server.implicitTls = true;
        // The greeting, eight commands up to DATA and the body make ten replies, so the server's
        // waits alone add up to about 3.5 s. Each single wait stays well below the one-second
        // time-out.
        server.replyDelayMs = 350;
        useServer(server);
        QElapsedTimer t;
        t.start();
        const Outcome o = notice(server, 1000);
        QVERIFY(o.result);
        // Proves that the dialogue outlasted the time-out, which must therefore start anew with
        // each step and not cover the whole send.
        QVERIFY(t.elapsed() > 2000);
        QCOMPARE(o.stops, 1);
    }

    void nothingListening()
    {
        FakeSmtp server;
        useServer(server);
        const quint16 port = server.serverPort();
        // Closing the server leaves a port that was free to use a moment ago and on which nobody
        // listens now, so the connection is refused.
        server.close();
        QSettings s(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
        s.setValue("SMTP/portStartTls", port);
        Smtp smtp(User, Password, "127.0.0.1", 0, 3000);
        QSignalSpy stops(&smtp, &Smtp::ficheloadingStop);
        QVERIFY(!smtp.sendNewFicheMail(Lab));
        // Leaves time for a second stop signal that might come late from the event loop.
        QTest::qWait(100);
        QCOMPARE(stops.count(), 1);
    }

    // The order mail from a pool worker: the worker composes and waits, the dialogue and
    // every signal after the start stay on the object's thread; attachments as asked.
    void orderMailFromPool_data()
    {
        QTest::addColumn<bool>("attachPhotos");
        QTest::addColumn<bool>("withPdf");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("PDF, photos not asked") << false << true << QStringList{"Commande.pdf"};
        QTest::newRow("PDF and the one photo present")
            << true << true << QStringList{"Commande.pdf", "Photo_sourir.jpg"};
        QTest::newRow("no PDF, photos not asked") << false << false << QStringList{};
        QTest::newRow("no PDF, photo asked") << true << false << QStringList{"Photo_sourir.jpg"};
    }
    void orderMailFromPool()
    {
        QFETCH(bool, attachPhotos);
        QFETCH(bool, withPdf);
        QFETCH(QStringList, files);
        FakeSmtp server;
        useServer(server);

        // The 300000 bytes spread the attachment over many base64 lines. The period alone on a
        // line must not end the mail early.
        QByteArray pdf = withPdf ? QByteArray("%PDF-1.4\n") + QByteArray(300000, '\x07') + "\n.\n%%EOF" : QByteArray();
        QByteArray smile(5000, '\0');
        // The value is i * 7 modulo 256; as 7 is odd, the 5000 bytes go through all 256 values.
        for (int i = 0; i < smile.size(); ++i)
            smile[i] = char(i * 7);
        // Stands for a photo that is not there. One photo is passed as a null pointer instead;
        // neither may produce an attachment.
        QByteArray empty;

        // Created on this thread, so its socket work and queued calls belong here although
        // sendMail() is called from a worker.
        auto* smtp = new Smtp(User, Password, "127.0.0.1", 0, 5000);
        // The arrays are passed by address and stay in scope until the worker is done.
        smtp->setData(&empty, &smile, &empty, nullptr, &pdf);
        smtp->setText("Commande 42", "Bonjour,\nvoici la commande.\n");
        // Three different numbers, so a mix-up shows: 42 and 7 come back in the stop signal, 9001
        // and 42 in the progress list.
        smtp->setThreadingData(42, 7, 9001);

        QThread* const mainThread = QThread::currentThread();
        QStringList events;
        QList<QThread*> threads;
        QVector<uint> progress;
        // Notes the event and the thread that runs it. With the direct connections below that is
        // the thread that emitted the signal; a queued delivery would show the object's thread in
        // any case.
        auto record = [&](const QString& e) {
            events << e;
            threads << QThread::currentThread();
        };
        connect(
            smtp, &Smtp::ficheloadingStart, smtp, [&](uint id) { record("start " + QString::number(id)); },
            Qt::DirectConnection);
        connect(
            smtp, &Smtp::update_fiche_to_avancement_4, smtp,
            [&](QVector<uint> v) {
                progress = v;
                record("avancement4");
            },
            Qt::DirectConnection);
        connect(
            smtp, &Smtp::FicheUIsetAvancementShunt, smtp,
            [&](uint id, int s) { record(QString("shunt %1 %2").arg(id).arg(s)); }, Qt::DirectConnection);
        connect(
            smtp, &Smtp::sendSuccess, smtp, [&] { record("success"); }, Qt::DirectConnection);
        connect(
            smtp, &Smtp::ficheloadingStop, smtp,
            [&](uint id, uint lab, int s) { record(QString("stop %1 %2 %3").arg(id).arg(lab).arg(s)); },
            Qt::DirectConnection);

        QFuture<void> job = QtConcurrent::run([smtp, attachPhotos] { smtp->sendMail(Lab, attachPhotos); });
        // Keeps this thread's event loop running while it waits. job.waitForFinished() would block
        // the very thread on which the socket and the server work, and the mail would never go
        // out.
        QTRY_VERIFY_WITH_TIMEOUT(job.isFinished(), 15000);
        // Lets late signals arrive before the object is deleted, so that a surplus one would show
        // in the event list.
        QTest::qWait(200);
        delete smtp;

        // The order matters: the status changes and the success come before the stop, which closes
        // the sequence and carries the new status 4.
        QCOMPARE(events, (QStringList{"start 42", "avancement4", "shunt 42 4", "success", "stop 42 7 4"}));
        QVERIFY(threads[0] != mainThread); // the start comes from the worker
        for (int i = 1; i < threads.size(); ++i)
            QCOMPARE(threads[i], mainThread);
        QCOMPARE(progress, (QVector<uint>{9001, 42}));

        const QJsonObject mail = MailReader::parse(MailReader::unstuff(server.data.chopped(3)));
        const QJsonArray parts = mail["parts"].toArray();
        // One part for the body, then the attachments in the order of the files column.
        QCOMPARE(parts.size(), 1 + files.size());
        QCOMPARE(parts[0].toObject()["content_type"].toString(), QString("text/plain"));
        // The body exactly, with CR LF line ends.
        QCOMPARE(parts[0].toObject()["text"].toString(), QString("Bonjour,\r\nvoici la commande.\r\n"));
        for (int i = 0; i < files.size(); ++i) {
            const QJsonObject part = parts[i + 1].toObject();
            QCOMPARE(part["filename"].toString(), files[i]);
            QCOMPARE(part["content_type"].toString(), QString("application/octet-stream"));
            const QByteArray bytes = QByteArray::fromBase64(part["data"].toString().toLatin1());
            // Byte for byte, which the PDF with its period line and the photo with its 256 values
            // make a real test of the base64 path.
            QCOMPARE(bytes, files[i].endsWith(".pdf") ? pdf : smile);
        }
        // Base64 lines stay within the mail line limit.
        for (const QByteArray& line : server.data.split('\n'))
            QVERIFY(line.size() <= 1000);
    }

    // A worker that gives up has the socket aborted on the object's thread; the stop signal
    // comes once, from there.
    void orderMailGivesUp()
    {
        FakeSmtp server;
        // The connection is made but the greeting never comes, so the worker runs into its
        // time-out of 600 ms.
        server.script.insert("GREETING", {"<none>"});
        useServer(server);
        auto* smtp = new Smtp(User, Password, "127.0.0.1", 0, 600);
        smtp->setThreadingData(5, 6, 7);
        QList<QThread*> stopThreads;
        connect(
            smtp, &Smtp::ficheloadingStop, smtp, [&] { stopThreads << QThread::currentThread(); },
            Qt::DirectConnection);
        QSignalSpy ok(smtp, &Smtp::sendSuccess);
        QFuture<void> job = QtConcurrent::run([smtp] { smtp->sendMail(Lab, true); });
        QTRY_VERIFY_WITH_TIMEOUT(job.isFinished(), 10000);
        // The worker may return before the stop signal has been emitted on this thread, so the
        // test first waits for one signal and then, below, for a surplus one.
        QTRY_COMPARE(stopThreads.size(), 1);
        QTest::qWait(200);
        QCOMPARE(stopThreads.size(), 1);
        QCOMPARE(stopThreads[0], QThread::currentThread());
        QCOMPARE(ok.count(), 0);
        delete smtp;
    }

    void testMailBox_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QString>("title");
        QTest::newRow("accepted") << QStringList{} << true << "Adresse Email valide";
        QTest::newRow("password refused") << QStringList{"PASS|535 bad"} << false << "Adresse Email invalide";
    }
    void testMailBox()
    {
        QFETCH(QStringList, script);
        QFETCH(bool, expected);
        QFETCH(QString, title);
        FakeSmtp server;
        // The part before the first "|" is the key and the rest the reply. The CR LF is added
        // here, so these rows leave it out, unlike those of brokenDialogues().
        for (const QString& e : script)
            server.script.insert(e.section('|', 0, 0).toUtf8(), {e.section('|', 1).toUtf8() + "\r\n"});
        useServer(server);
        Smtp smtp(User, Password, "127.0.0.1", 0, 5000);
        smtp.setText("Chromalyne test Email", "Chromalyne test Email : OK");
        // Set up before the send, because the notice comes up while it runs.
        NoticeRecorder notices;
        // The test mail goes to the account's own address, as the text of the success notice says.
        QCOMPARE(smtp.sendTestMail(User), expected);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.last().title, title);
        QCOMPARE(notices.last().text,
                 expected ? QString::fromUtf8(
                     "Les paramètres de messagerie sont valides.\nVous pouvez à présent envoyer des commandes par "
                     "Email avec votre logiciel.\nUn Email de vérification a été envoyé à votre adresse Email.")
                          : QString::fromUtf8("La configuration a échoué.\nVeuillez vérifier votre connexion internet "
                                              "et/ou vos identifiants Email."));
    }

    // Neither the password nor what carries the account goes to the log, whatever happens.
    void credentialsNeverLogged()
    {
        capturedLog.clear();
        // The handler is for the whole process, so the previous one is kept and put back before
        // the checks: a failing QVERIFY returns at once and would leave the capture in place.
        const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
        // An empty key lets the send succeed; the other two make it fail at the password and just
        // after the login, when the credentials have already been sent.
        for (const QByteArray& failAt : {QByteArray(), QByteArray("PASS"), QByteArray("MAIL")}) {
            FakeSmtp server;
            server.implicitTls = true;
            if (!failAt.isEmpty())
                server.script.insert(failAt, {"535 5.7.8 refused\r\n"});
            useServer(server);
            notice(server);
        }
        qInstallMessageHandler(previous);
        // With nothing captured the loop below would pass without having checked a line.
        QVERIFY(!capturedLog.isEmpty());
        for (const QString& line : qAsConst(capturedLog)) {
            // The password is looked for as typed and in the base64 form that goes to the server;
            // the user name only in base64.
            QVERIFY2(!line.contains(Password), qPrintable(line));
            QVERIFY2(!line.contains(QString::fromLatin1(Password.toUtf8().toBase64())), qPrintable(line));
            QVERIFY2(!line.contains(QString::fromLatin1(User.toUtf8().toBase64())), qPrintable(line));
        }
    }
};

// Supplies main() and runs the private slots. The include after it brings in the meta-object code,
// which is needed here because the class is declared in a .cpp file.
QTEST_MAIN(TestSmtp)
#include "tst_smtp.moc"
