#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>

class QSslSocket;

// The program's own mail client: one object sends one mail, always with AUTH LOGIN and
// always over TLS (TLS from the first byte, or a plain connection upgraded by STARTTLS).
//
// The object, its socket and the whole dialogue belong to the thread the object lives on.
// A send may be called on that thread (the waits then deliver the socket's events) or on a
// worker thread, which only composes the message, asks the object's thread to connect and
// waits for thread-safe notifications.
//
// Settings (organisation "Tovik", application "CHROMALYNE"):
//   "SMTP/portTls"       port of the implicit-TLS path (default 465)
//   "SMTP/portStartTls"  port of the STARTTLS path (default 587)
//   "SMTP/caCertificates" optional PEM file of extra certificate authorities to trust
//                        besides the system's (certificate and host-name checks stay on)
class Smtp : public QObject
{
    Q_OBJECT
public:
    // tls not 0: TLS from the start on the implicit-TLS port; 0: STARTTLS port.
    // user is the account and the sender address; timeoutMs bounds the connection and
    // every stretch of the dialogue without progress.
    Smtp(const QString& user, const QString& password, const QString& host, int tls, int timeoutMs);
    ~Smtp() override;

    // Copies the four JPEG photos and the order PDF (null pointers count as empty).
    void setData(const QByteArray* face, const QByteArray* smile, const QByteArray* retractor1,
                 const QByteArray* retractor2, const QByteArray* orderPdf);
    void setText(const QString& subject, const QString& body);
    void setThreadingData(uint caseId, uint labId, uint caseCloudId);

    // Order mail with the order PDF and, when asked, the photos. Meant for a pool worker:
    // blocks it until the dialogue ends; the outcome comes by signals only.
    void sendMail(const QString& recipient, bool attachPhotos);
    // Test mail of the mail settings, on the object's thread; shows the failure box, and the
    // success box unless the caller has something left to do before it may say so (storing the
    // account): then it calls tellTestMailSent() once that is done.
    bool sendTestMail(const QString& recipient, bool tellSuccess = true);
    static void tellTestMailSent();
    // HTML notice without attachment, on the object's thread.
    bool sendNewFicheMail(const QString& recipient);

    // The port this client connects to (from the TLS flag and the settings).
    int port() const { return m_port; }

    // One plausible mailbox ("local@domain"), nothing around it.
    static bool isPlausibleAddress(const QString& address);
    // RFC 2047 encoded words (UTF-8, base64) for a non-ASCII header text; ASCII stays as is.
    static QString encodeHeaderText(const QString& text);
    // The filename parameter of Content-Disposition: a token as is, other ASCII quoted,
    // non-ASCII as an RFC 2231 extended value.
    static QString filenameParameter(const QString& fileName);
    // A text body as quoted-printable (RFC 2045 6.7): UTF-8, every byte 7-bit, no line over
    // 76 characters; line breaks of any form become the text's own (hard) line breaks, given
    // as LF. Decoded, it gives back the text's bytes with CR LF line ends.
    static QByteArray quotedPrintable(const QString& text);

signals:
    void status(QString);
    void ficheloadingStart(uint);
    void ficheloadingStop(uint, uint, int);
    void askconnectSocketEncripted(QString, int);
    void askconnectSocket(QString, int);
    void sendSuccess();
    void FicheUIsetAvancement(uint, int);
    void update_fiche_to_avancement_4(QVector<uint>);
    void FicheUIsetAvancementShunt(uint, int);

    // Internal notifications for a waiting sender, emitted on the object's thread.
    void dialogueConnected();
    void dialogueProgress();
    void dialogueEnded();

private slots:
    void errorReceived(QAbstractSocket::SocketError socketError);
    void disconnected();
    void connected();
    void readyRead();
    void connectSocketEncripted(const QString& host, int port);
    void connectSocket(const QString& host, int port);
    void abortDialogue();

private:
    enum class Body { Plain, Html };
    enum State {
        StartTlsEhloSent = 0,
        TlsEhloSent = 1,
        StartTlsSent = 2,
        EncryptedEhloSent = 3,
        AuthSent = 4,
        UserSent = 5,
        MailFromSent = 6,
        PasswordSent = 7,
        RcptSent = 8,
        Greeting = 9,
        DataSent = 10,
        MessageSent = 11,
        Closing = 12
    };

    bool compose(const QString& recipient, Body body, bool withAttachments, bool attachPhotos);
    void run(const QString& recipient);
    void handleReply(const QString& code);
    void sendCommand(const QByteArray& line);
    void fail();
    void finishOnce();

    QSslSocket* socket;
    int timeout;
    std::atomic<bool> success{false};
    QString message;
    uint idFiche = 4294967295u;
    uint idCloudSociete2 = 4294967295u;
    uint idCloudFiche = 0;
    QByteArray orderPdf, photoFace, photoSmile, photoRetractor1, photoRetractor2;
    QString subject, body;
    QString from;
    QString rcpt;
    QString response;
    QString user, pass;
    QString host;
    int m_port;
    bool implicitTls;
    int state = Greeting;
    bool stopEmitted = false; // object's thread only
};
