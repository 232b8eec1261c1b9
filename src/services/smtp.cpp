/*
 * Builds a MIME message and delivers it through an SMTP dialogue driven by socket signals.
 * setData, setText and setThreadingData fill the members first; a send method then has compose
 * write `message` and run open the connection and wait in a local event loop. Meanwhile readyRead
 * gathers whole replies and handleReply answers each according to `state`. Errors, disconnections
 * and aborts all meet in finishOnce, which releases the waiting run. The object may live on
 * another thread than the caller, so connecting and aborting a running dialogue go through signals
 * or queued calls.
 */
#include "smtp.h"

#include "logtext.h"
#include "notice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace {

// A reply line is at most 512 octets; anything far beyond is not an SMTP server talking.
constexpr int MaxPendingLine = 4096;
// Bounds a whole reply, continuation lines included, where MaxPendingLine bounds a single line
// that has not ended yet.
constexpr int MaxReply = 65536;
// RFC 2045: base64 and quoted-printable lines of at most 76 characters (servers refuse lines
// beyond 998).
constexpr int Base64LineLength = 76;
constexpr int QuotedPrintableLineLength = 76;

bool isAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Accepts 0x20 to 0x7e, so tabs, line breaks and DEL are out. An empty text passes.
bool isPrintableAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
            return false;
    return true;
}

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// Gives lines without a final line break, which compose adds. 100 bytes make 136 characters of
// base64, hence one line of 76 and one of 60. Plain line feeds are enough here because compose
// turns them into CR LF.
QString wrappedBase64(const QByteArray& data)
{
    const QByteArray b64 = data.toBase64();
    QString out;
    out.reserve(b64.size() + b64.size() / Base64LineLength + 2);
    for (int i = 0; i < b64.size(); i += Base64LineLength) {
        if (i > 0)
            out += QLatin1Char('\n');
        out += QLatin1String(b64.constData() + i, qMin(Base64LineLength, b64.size() - i));
    }
    return out;
}

} // namespace

// A non-zero `tls` means TLS from the first byte, by default on port 465; zero means a plain start
// on port 587 that STARTTLS then encrypts. The settings can change both ports. The user name also
// serves as the sender address, so compose refuses to send when it is not a mail address.
Smtp::Smtp(const QString& user, const QString& password, const QString& host, int tls,
           int timeoutMs)
    : socket(new QSslSocket(this))
    , timeout(timeoutMs)
    , from(user)
    , user(user)
    , pass(password)
    , host(host)
    , implicitTls(tls != 0)
{
    // The signal that carries this type can only cross threads in a queued connection if the type
    // is registered.
    qRegisterMetaType<QVector<uint>>("QVector<uint>");

    QSettings settings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
    m_port = implicitTls ? settings.value(QStringLiteral("SMTP/portTls"), 465).toInt()
                         : settings.value(QStringLiteral("SMTP/portStartTls"), 587).toInt();

    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // A certificate that fails the check ends the handshake: the sslErrors handler below only logs
    // and never tells the socket to go on.
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString caFile = settings.value(QStringLiteral("SMTP/caCertificates")).toString();
    if (!caFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (extra.isEmpty())
            qWarning() << "SMTP: no certificate authority read from" << caFile;
        // The extra authorities are added to the default ones, so public servers still verify.
        conf.setCaCertificates(conf.caCertificates() + extra);
    }
    socket->setSslConfiguration(conf);

    connect(socket, &QSslSocket::readyRead, this, &Smtp::readyRead);
    connect(socket, &QSslSocket::connected, this, &Smtp::connected);
    connect(socket, &QSslSocket::disconnected, this, &Smtp::disconnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, &Smtp::errorReceived);
    connect(socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this,
            [](const QList<QSslError>& errors) {
                for (const QSslError& e : errors)
                    qWarning() << "SMTP: TLS error:" << e.errorString();
            });
    // Every write that reaches the connection is progress for a waiting sender.
    connect(socket, &QSslSocket::bytesWritten, this, &Smtp::dialogueProgress);
    // Under TLS this signal reports the bytes that really leave for the network, so a long upload
    // of photos keeps renewing the timer in run.
    connect(socket, &QSslSocket::encryptedBytesWritten, this, &Smtp::dialogueProgress);
    // run emits these two signals on the caller's thread, and the slots open the socket on the
    // thread this object lives on.
    connect(this, &Smtp::askconnectSocket, this, &Smtp::connectSocket);
    connect(this, &Smtp::askconnectSocketEncripted, this, &Smtp::connectSocketEncripted);
}

Smtp::~Smtp()
{
    // Closing the socket here must not run the dialogue's slots on a half-destroyed object.
    socket->disconnect(this);
    // Deleting the socket here also takes it out of the list of children, so the QObject
    // destructor does not delete it a second time.
    delete socket;
}

// Every call replaces all five attachments: a null pointer empties its slot, and compose leaves
// empty ones out. Nothing from an earlier order can thus stay behind.
void Smtp::setData(const QByteArray* face, const QByteArray* smile, const QByteArray* retractor1,
                   const QByteArray* retractor2, const QByteArray* pdf)
{
    photoFace = face ? *face : QByteArray();
    photoSmile = smile ? *smile : QByteArray();
    photoRetractor1 = retractor1 ? *retractor1 : QByteArray();
    photoRetractor2 = retractor2 ? *retractor2 : QByteArray();
    orderPdf = pdf ? *pdf : QByteArray();
}

void Smtp::setText(const QString& s, const QString& b)
{
    subject = s;
    body = b;
}

// These numbers never enter the mail. They go out with the signals that report the start, the end
// and the success of a sending.
void Smtp::setThreadingData(uint caseId, uint labId, uint caseCloudId)
{
    idFiche = caseId;
    idCloudSociete2 = labId;
    idCloudFiche = caseCloudId;
}

bool Smtp::isPlausibleAddress(const QString& address)
{
    // The whole text must match: "$" would also match before a final line feed, which would
    // then reach the SMTP commands and the headers.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral(
        "[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
        "@[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*")));
    // The index of '@' is the length of the part before it, at most 64. A text without '@' gives
    // -1 and gets through here, but the pattern then rejects it.
    if (address.size() > 254 || address.indexOf(QLatin1Char('@')) > 64)
        return false;
    return re.match(address).hasMatch();
}

// Pure ASCII comes back unchanged; other text becomes a chain of encoded words. Twenty "é" are 40
// bytes of UTF-8: the twentieth would bring the chunk from 38 to 40, above 39, so it starts a
// second word.
QString Smtp::encodeHeaderText(const QString& text)
{
    if (isAscii(text))
        return text;
    // 39 bytes of UTF-8 give 52 characters of base64: with "=?UTF-8?B?", "?=" and the
    // "Subject: " in front, every header line stays within 76 characters (RFC 2047).
    // A word never splits a character (nor a surrogate pair).
    QStringList words;
    QByteArray chunk;
    int i = 0;
    while (i < text.size()) {
        int len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray bytes = text.mid(i, len).toUtf8();
        if (!chunk.isEmpty() && chunk.size() + bytes.size() > 39) {
            words << QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toBase64())
                         + QStringLiteral("?=");
            chunk.clear();
        }
        chunk += bytes;
        i += len;
    }
    if (!chunk.isEmpty())
        words << QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toBase64())
                     + QStringLiteral("?=");
    // The leading space marks a continued header line. Mail readers drop the white space between
    // two encoded words, so the text joins up without a gap.
    return words.join(QStringLiteral("\n "));
}

// Picks the simplest form that can carry the name: "a.pdf" gives filename=a.pdf, "my photo.jpg"
// goes into quotes, and "é.pdf" becomes filename*=UTF-8''%C3%A9.pdf. The result is ASCII in all
// three cases.
QString Smtp::filenameParameter(const QString& fileName)
{
    static const QRegularExpression token(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9!#$%&'*+.^_`|~-]+")));
    if (token.match(fileName).hasMatch())
        return QStringLiteral("filename=") + fileName;
    // Control characters may not stand in a quoted string: they are percent-encoded below.
    if (isPrintableAscii(fileName)) {
        QString quoted = fileName;
        // Backslashes go first; otherwise the ones put in front of the quotes would be doubled as
        // well.
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return QStringLiteral("filename=\"") + quoted + QLatin1Char('"');
    }
    const QByteArray pct = fileName.toUtf8().toPercentEncoding("!#$&+.^_`|~-");
    return QStringLiteral("filename*=UTF-8''") + QString::fromLatin1(pct);
}

// Encodes the UTF-8 bytes of the text so that only short ASCII lines remain: "a=é " becomes
// "a=3D=C3=A9=20", the last blank being encoded because it ends the line. Line breaks of the text
// stay real line breaks.
QByteArray Smtp::quotedPrintable(const QString& text)
{
    QString normalised = text;
    // CR LF has to be handled before the lone CR, or each pair would turn into two line breaks.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QList<QByteArray> lines = normalised.toUtf8().split('\n');
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(normalised.size() * 2);
    for (int l = 0; l < lines.size(); ++l) {
        const QByteArray& line = lines.at(l);
        int column = 0;
        for (int i = 0; i < line.size(); ++i) {
            const uchar c = uchar(line.at(i));
            const bool lastOfLine = i == line.size() - 1;
            // Blanks stay literal but at the end of a line, where transports may drop them; a
            // line never starts with "--", so that no text can pass for the boundary.
            const bool boundaryLike = i == 0 && line.startsWith("--");
            const bool literal =
                !boundaryLike
                && ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !lastOfLine));
            // An encoded byte takes three columns and is never split. At column 73 it would reach
            // 76, which is allowed only at the end of the line; elsewhere column 76 is kept for
            // the "=" of a soft break, so the line breaks first.
            const int width = literal ? 1 : 3;
            // A soft break ("=") must still fit after anything that is not the line's end.
            if (column + width > QuotedPrintableLineLength - (lastOfLine ? 0 : 1)) {
                out += "=\n";
                column = 0;
            }
            if (literal) {
                out += char(c);
            } else {
                out += '=';
                out += hex[c >> 4];
                out += hex[c & 0x0F];
            }
            column += width;
        }
        if (l + 1 < lines.size())
            out += '\n';
    }
    return out;
}

// Writes the complete mail into `message`, ready for DATA. When an address or a header text is
// refused it returns false and leaves `message` as it was, so callers must not go on to run.
// attachPhotos has no effect without withAttachments.
bool Smtp::compose(const QString& recipient, Body bodyType, bool withAttachments, bool attachPhotos)
{
    struct Attachment
    {
        // Points at a member of this object, so large photos are not copied; the list lives no
        // longer than this call.
        const QByteArray* data;
        QString name;
        const char* logLine;
    };
    QList<Attachment> attachments;
    if (withAttachments) {
        if (!orderPdf.isEmpty())
            attachments << Attachment{&orderPdf, tr("Commande") + QStringLiteral(".pdf"),
                                      " Adding order numeric format"};
        if (attachPhotos) {
            if (!photoFace.isEmpty())
                attachments << Attachment{&photoFace, tr("Photo_visage") + QStringLiteral(".jpg"),
                                          " Adding  picture portrait "};
            if (!photoSmile.isEmpty())
                attachments << Attachment{&photoSmile, tr("Photo_sourir") + QStringLiteral(".jpg"),
                                          " Adding picture smile"};
            if (!photoRetractor1.isEmpty())
                attachments << Attachment{&photoRetractor1,
                                          tr("Photo_ecarteur_1") + QStringLiteral(".jpg"),
                                          " Adding picture retractor 1"};
            if (!photoRetractor2.isEmpty())
                attachments << Attachment{&photoRetractor2,
                                          tr("Photo_ecarteur_2") + QStringLiteral(".jpg"),
                                          " Adding picture retractor 2"};
        }
    }

    // Header values go into the mail and the addresses into SMTP commands: a line break in
    // any of them would let it write headers or commands of its own.
    if (!isPlausibleAddress(recipient)) {
        qWarning() << "SMTP: recipient is not a single valid mail address; nothing sent";
        return false;
    }
    if (!isPlausibleAddress(from)) {
        qWarning() << "SMTP: sender is not a single valid mail address; nothing sent";
        return false;
    }
    if (hasLineBreak(subject)) {
        qWarning() << "SMTP: line break in the subject; nothing sent";
        return false;
    }
    for (const Attachment& a : attachments) {
        if (hasLineBreak(a.name)) {
            qWarning() << "SMTP: line break in an attachment name; nothing sent";
            return false;
        }
    }

    QString m;
    m += QStringLiteral("To: ") + recipient + QStringLiteral("\n");
    m += QStringLiteral("From: ") + from + QStringLiteral("\n");
    m += QStringLiteral("Subject: ") + encodeHeaderText(subject) + QStringLiteral("\n");
    m += QStringLiteral("MIME-Version: 1.0\n");
    // The empty line after this header ends the mail's own headers. The boundary name must match
    // the "--frontier" lines written below.
    m += QStringLiteral("Content-Type: multipart/mixed; boundary=frontier; charset=\"UTF-8\"\n\n");
    m += QStringLiteral("--frontier\n");
    m += bodyType == Body::Html ? QStringLiteral("Content-Type: text/html; charset=\"UTF-8\"\n")
                                : QStringLiteral("Content-Type: text/plain; charset=\"UTF-8\"\n");
    // Any text arrives byte for byte: 7-bit, and no line beyond what SMTP carries.
    m += QStringLiteral("Content-Transfer-Encoding: quoted-printable\n\n");
    // The encoded body is pure ASCII, so reading it as Latin-1 changes nothing.
    m += QString::fromLatin1(quotedPrintable(body));
    // The line break before a boundary belongs to the boundary.
    m += QStringLiteral("\n");
    for (const Attachment& a : attachments) {
        qDebug() << a.logLine;
        m += QStringLiteral("--frontier\n");
        m += QStringLiteral(
                 "Content-Type: application/octet-stream\nContent-Disposition: attachment; ")
             + filenameParameter(a.name)
             + QStringLiteral(";\nContent-Transfer-Encoding: base64\n\n");
        m += wrappedBase64(*a.data);
        m += QStringLiteral("\n");
    }
    m += QStringLiteral("--frontier--\n");

    // CR LF line ends everywhere: a text typed with CR LF or a lone CR must not end up with
    // a bare CR, which SMTP forbids.
    m.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Only lone line feeds are left at this point, so this cannot produce CR CR LF.
    m.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // Transparency: a line starting with a period gets one more.
    if (m.startsWith(QLatin1Char('.')))
        m.prepend(QLatin1Char('.'));
    // This relies on the CR LF ends set above. A line ".x" goes out as "..x" and the server takes
    // the extra period off; without it, a line holding a single period would end the mail early.
    m.replace(QStringLiteral("\r\n."), QStringLiteral("\r\n.."));
    message = m;
    return true;
}

// Blocks until the dialogue ends or time runs out. It returns no result: callers read `success` or
// listen to the signals. compose must have succeeded before, since handleReply sends whatever
// `message` holds.
void Smtp::run(const QString& recipient)
{
    rcpt = recipient;
    state = Greeting;
    response.clear();

    // Notifications arrive on the calling thread through `waiter`: queued when the object
    // lives elsewhere, direct when it lives here (the loop then runs the whole dialogue).
    QEventLoop loop;
    bool isConnected = false;
    bool ended = false;
    QTimer timer;
    timer.setSingleShot(true);
    // Declared last, so destroyed first: its connections are gone before the loop, the timer and
    // the flags that the lambdas capture by reference.
    QObject waiter;
    connect(this, &Smtp::dialogueConnected, &waiter, [&] {
        isConnected = true;
        timer.start(timeout);
    });
    // Up to the connection the time limit is fixed. After it the limit applies to each pause, not
    // to the whole: with 30000 ms a transfer may take minutes as long as no gap between writes
    // reaches 30 seconds.
    connect(this, &Smtp::dialogueProgress, &waiter, [&] {
        if (isConnected)
            timer.start(timeout);
    });
    connect(this, &Smtp::dialogueEnded, &waiter, [&] {
        ended = true;
        loop.quit();
    });
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeout);

    if (implicitTls)
        emit askconnectSocketEncripted(host, m_port);
    else
        emit askconnectSocket(host, m_port);

    // When the object lives on this thread, the dialogue can end during the emit above. A quit()
    // before exec() is lost, so entering the loop then would wait for the timer. User input is
    // held back during the wait, so no click is handled in the middle of a sending.
    if (!ended)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!ended) {
        if (isConnected)
            qWarning() << "SMTP: no progress for" << timeout << "ms; giving up";
        else
            qWarning() << "SMTP: no connection within" << timeout << "ms; giving up";
        // The socket is closed by its own thread; that also ends the transfer mark.
        QMetaObject::invokeMethod(this, &Smtp::abortDialogue, Qt::AutoConnection);
    }
}

// Sends the order with its PDF and, if asked, the photos. It returns nothing; the outcome shows in
// the signals, such as sendSuccess when the server has accepted the mail.
void Smtp::sendMail(const QString& recipient, bool attachPhotos)
{
    emit ficheloadingStart(idFiche);
    if (!compose(recipient, Body::Plain, true, attachPhotos)) {
        // abortDialogue touches the socket, so it has to run on the object's thread; called from
        // that same thread, it runs at once.
        QMetaObject::invokeMethod(this, &Smtp::abortDialogue, Qt::AutoConnection);
        return;
    }
    run(recipient);
}

void Smtp::tellTestMailSent()
{
    Notices::tell(Notice::Plain, tr("Adresse Email valide"),
                  tr("Les paramètres de messagerie sont valides.") + QStringLiteral("\n")
                      + tr("Vous pouvez à présent envoyer des commandes par Email avec votre "
                           "logiciel.")
                      + QStringLiteral("\n")
                      + tr("Un Email de vérification a été envoyé à votre adresse Email."));
}

// Sends the mail without attachments and returns whether the server accepted it. A failure is
// shown to the user in every case, a success only when tellSuccess is set.
bool Smtp::sendTestMail(const QString& recipient, bool tellSuccess)
{
    // Reset first, so that the result of an earlier mail cannot pass for this one.
    success = false;
    if (compose(recipient, Body::Plain, false, false))
        run(recipient);
    else
        abortDialogue();

    if (success) {
        if (tellSuccess)
            tellTestMailSent();
    } else
        Notices::tell(
            Notice::Plain, tr("Adresse Email invalide"),
            tr("La configuration a échoué.") + QStringLiteral("\n")
                + tr("Veuillez vérifier votre connexion internet et/ou vos identifiants Email."));
    return success;
}

// Like sendTestMail, but with an HTML body and no message to the user: the caller has to act on
// the result.
bool Smtp::sendNewFicheMail(const QString& recipient)
{
    success = false;
    if (compose(recipient, Body::Html, false, false))
        run(recipient);
    else
        abortDialogue();
    return success;
}

void Smtp::connectSocketEncripted(const QString& h, int p)
{
    // Arms finishOnce for the new dialogue; without this, its end would go unreported and run
    // would wait for its timer.
    stopEmitted = false;
    socket->connectToHostEncrypted(h, quint16(p), QIODevice::ReadWrite,
                                   QAbstractSocket::AnyIPProtocol);
}

// Opens the connection in the clear. handleReply starts the encryption once the server has agreed
// to STARTTLS, before any login.
void Smtp::connectSocket(const QString& h, int p)
{
    stopEmitted = false;
    socket->connectToHost(h, quint16(p), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void Smtp::errorReceived(QAbstractSocket::SocketError socketError)
{
    qDebug() << "error " << socketError << socket->errorString();
    // Every socket error ends this dialogue.
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
    // abort() can emit disconnected, whose slot has then already called finishOnce; the flag there
    // makes this second call harmless.
    finishOnce();
}

void Smtp::disconnected()
{
    qDebug() << "disconneted " << socket->errorString();
    finishOnce();
}

// The connection stands, but a TLS handshake may still lie ahead. From here on run measures pauses
// instead of the time to connect.
void Smtp::connected()
{
    qDebug() << "Connected ";
    emit dialogueConnected();
}

void Smtp::abortDialogue()
{
    // Set before the socket closes, so that a late reply cannot carry the dialogue on.
    state = Closing;
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
    finishOnce();
}

// Several slots can report the same end, for instance an error followed by a disconnection. Only
// the first call emits the signals; the flag is set before them, so a slot that leads back here
// finds it done.
void Smtp::finishOnce()
{
    if (stopEmitted)
        return;
    stopEmitted = true;
    emit ficheloadingStop(idFiche, idCloudSociete2, 4);
    emit dialogueEnded();
}

// Collects the lines of a reply in `response` and hands its code to handleReply when the final
// line is in. One call can handle several replies, or none when only part of a line has come.
void Smtp::readyRead()
{
    qDebug() << "readyRead";
    // A reply counts only once its final line ("ddd " or a bare code) is in, however the
    // server splits it; the partial rest waits in the socket for the next read.
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine();
        response += QString::fromUtf8(line);
        if (response.size() > MaxReply) {
            qWarning() << "SMTP: reply too long";
            fail();
            return;
        }
        QByteArray text = line;
        while (text.endsWith('\n') || text.endsWith('\r'))
            text.chop(1);
        // "250-SIZE" announces more lines, while "250 OK" or a bare "250" is final.
        if (text.size() >= 4 && text.at(3) == '-')
            continue;
        qDebug().noquote() << "Server response: " << LogText::bytes(response.toUtf8());
        const int before = state;
        handleReply(QString::fromLatin1(text.left(3)));
        // TLS has just been started: what follows belongs to the handshake and arrives decrypted
        // with a later readyRead.
        if (before == StartTlsSent && state == EncryptedEhloSent)
            return;
        // handleReply may have closed the connection; lines still in the buffer no longer count.
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
    // The loop stops when no full line is left, so these bytes are one line without an end. The
    // limit keeps it from growing without bound.
    if (socket->bytesAvailable() > MaxPendingLine) {
        qWarning() << "SMTP: reply line too long";
        fail();
    }
}

// Adds the line end, so callers pass the bare command. It does not log the line, because the login
// data passes through here too.
void Smtp::sendCommand(const QByteArray& line)
{
    socket->write(line + "\r\n");
    socket->flush();
    emit dialogueProgress();
}

// Gives the dialogue up. The wait in run ends later, when the socket reports the disconnection and
// finishOnce runs.
void Smtp::fail()
{
    socket->disconnectFromHost();
    qDebug().noquote() << LogText::bytes(response.toUtf8());
    success = false;
    state = Closing;
    response.clear();
}

// Advances the dialogue by one step. `state` names what was sent last, and a step is taken only if
// the code is the one expected for it; other replies end in fail(), apart from those while closing
// and a 221. Both ways of connecting meet in EncryptedEhloSent and share the login, the envelope
// and the message from there.
void Smtp::handleReply(const QString& code)
{
    const QByteArray ehlo("EHLO localhost");
    if (state == Greeting && code == QLatin1String("220")) {
        sendCommand(ehlo);
        state = implicitTls ? TlsEhloSent : StartTlsEhloSent;
    } else if (state == StartTlsEhloSent && code == QLatin1String("250")) {
        sendCommand("STARTTLS");
        state = StartTlsSent;
    } else if (state == StartTlsSent && code == QLatin1String("220")) {
        // Anything the server sent after its "220" came in the clear and would be read as
        // if it came through TLS: refuse it.
        if (socket->bytesAvailable() > 0) {
            qWarning() << "SMTP: data after the STARTTLS reply";
            fail();
            return;
        }
        // This only begins the handshake. The EHLO below waits in the socket and leaves encrypted;
        // it is needed again because the server forgets the first one when TLS starts.
        socket->startClientEncryption();
        sendCommand(ehlo);
        state = EncryptedEhloSent;
    } else if (state == TlsEhloSent && code == QLatin1String("250")) {
        if (!socket->isEncrypted() && !socket->waitForEncrypted(timeout)) {
            qDebug() << socket->errorString();
            state = Closing;
            response.clear();
            socket->disconnectFromHost();
            return;
        }
        // This second EHLO brings the implicit TLS path to the same state as the STARTTLS path.
        sendCommand(ehlo);
        state = EncryptedEhloSent;
    } else if (state == EncryptedEhloSent && code == QLatin1String("250")
               && socket->isEncrypted()) {
        qDebug() << "Auth";
        // The login sends name and password in base64, which hides nothing. That is why this step
        // and the next two require encryption; on a plain connection the reply falls through to
        // fail().
        sendCommand("AUTH LOGIN");
        state = AuthSent;
    } else if (state == AuthSent && code == QLatin1String("334") && socket->isEncrypted()) {
        qDebug() << "Username";
        sendCommand(user.toUtf8().toBase64());
        state = UserSent;
    } else if (state == UserSent && code == QLatin1String("334") && socket->isEncrypted()) {
        qDebug() << "Pass";
        sendCommand(pass.toUtf8().toBase64());
        state = PasswordSent;
    } else if (state == PasswordSent && code == QLatin1String("235")) {
        qDebug() << "MAIL FROM:<" << from << ">";
        sendCommand("MAIL FROM:<" + from.toUtf8() + ">");
        state = MailFromSent;
    } else if (state == MailFromSent && code == QLatin1String("250")) {
        sendCommand("RCPT TO:<" + rcpt.toUtf8() + ">");
        state = RcptSent;
    } else if (state == RcptSent && code == QLatin1String("250")) {
        sendCommand("DATA");
        state = DataSent;
    } else if (state == DataSent && code == QLatin1String("354")) {
        // sendCommand adds the final CR LF, so the period stands alone on its line and ends the
        // mail. Periods at the start of the mail's own lines were doubled in compose.
        sendCommand(message.toUtf8() + "\r\n.");
        state = MessageSent;
    } else if (state == MessageSent && code == QLatin1String("250")) {
        sendCommand("QUIT");
        qDebug() << "Message sent";
        // The only place where success becomes true: the server has taken charge of the mail, and
        // its answer to QUIT no longer matters.
        success = true;
        emit update_fiche_to_avancement_4(QVector<uint>{idCloudFiche, idFiche});
        emit FicheUIsetAvancementShunt(idFiche, 4);
        emit sendSuccess();
        qDebug() << "SMTP 250 idFiche" << idFiche;
        state = Closing;
    } else if (state == Closing) {
        // Usually the answer to QUIT. Whatever its code, it closes the connection.
        socket->disconnectFromHost();
        return;
    } else if (code == QLatin1String("221")) {
        // The server is leaving before the dialogue is through; the connection closes without a
        // change to `success`.
        socket->disconnectFromHost();
        return;
    } else {
        fail();
        return;
    }
    // Reached only after a step forward, so the next reply starts from an empty text.
    response.clear();
}
