// What a mail server answers: the client's dialogue against a server on loopback whose whole
// side of the conversation is the input (replies split and joined in any way, continuation
// lines, overlong replies, data after the STARTTLS reply), sent at once and then closed.
#include "fuzzsupport.h"

#include "smtp.h"

#include <QHostAddress>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>

CHROMALYNE_FUZZ_INIT

namespace {

class ScriptServer : public QTcpServer
{
public:
    QByteArray script;

protected:
    void incomingConnection(qintptr fd) override
    {
        auto* s = new QTcpSocket(this);
        s->setSocketDescriptor(fd);
        // What the client says is read and dropped; the answer does not depend on it.
        connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        s->write(script);
        s->disconnectFromHost();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ScriptServer* server = [] {
        auto* s = new ScriptServer;
        s->listen(QHostAddress::LocalHost, 0);
        QSettings settings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
        settings.setValue(QStringLiteral("SMTP/portStartTls"), s->serverPort());
        return s;
    }();
    server->script = QByteArray(reinterpret_cast<const char*>(data), int(size));
    Smtp smtp(QStringLiteral("sender@chromalyne.test"), QStringLiteral("secret"),
              QStringLiteral("127.0.0.1"), 0, 2000);
    smtp.setText(QStringLiteral("Objet"), QStringLiteral("<p>corps</p>"));
    smtp.sendNewFicheMail(QStringLiteral("lab@chromalyne.test"));
    return 0;
}
