#include "storage_tools.h"

#include "notice.h"
#include "safepath.h"
#include "tovik_globals.h"
#include "updatedialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QSslConfiguration>
#include <QUrl>
#include <QtDebug>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include <memory>

const QString STORAGE_tools::SOFTWARE_BUCKET = QStringLiteral("download_software");

namespace {

QString trText(const char* text)
{
    return QCoreApplication::translate("STORAGE_tools", text);
}

// The URL as it may be logged: the query holds the signature and never reaches the log.
QString loggableUrl(const QUrl& url)
{
    return url.toString(QUrl::RemoveQuery);
}

// The toolkit's error text of a failed reply, as it may be logged.
QString replyError(const QNetworkReply* reply)
{
    return STORAGE_tools::loggableError(reply->errorString(), reply->request().url());
}

bool replyIsWhole(const QNetworkReply* reply, qint64 received)
{
    return STORAGE_tools::bodyIsWhole(reply->header(QNetworkRequest::ContentLengthHeader),
                                      reply->rawHeader("Content-Encoding"), received);
}

struct PkeyFree
{
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree
{
    void operator()(BIO* b) const { BIO_free(b); }
};

} // namespace

// The toolkit's error texts may quote the whole URL; strip every query from them.
QString STORAGE_tools::loggableError(QString text, const QUrl& url)
{
    text.replace(url.toString(), loggableUrl(url));
    text.replace(QString::fromLatin1(url.toEncoded()), loggableUrl(url));
    // Any other "?query" that carries a signing key, up to the next blank. A plain scan: a
    // regular expression matches nothing in a text holding an unpaired surrogate.
    int at = 0;
    while ((at = text.indexOf(QLatin1Char('?'), at)) >= 0) {
        int end = at;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        const QString part = text.mid(at, end - at);
        if (part.contains(QLatin1String("GoogleAccessId="))
            || part.contains(QLatin1String("Signature="))
            || part.contains(QLatin1String("Expires=")))
            text.remove(at, end - at);
        else
            at = end;
    }
    return text;
}

// A body is whole when its length matches the announced Content-Length; a chunked or
// unannounced answer has nothing to compare with.
bool STORAGE_tools::bodyIsWhole(const QVariant& contentLength, const QByteArray& contentEncoding,
                                qint64 received)
{
    if (!contentLength.isValid())
        return true;
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return true; // the length counts the compressed bytes, the body the decoded ones
    return contentLength.toLongLong() == received;
}

STORAGE_tools::STORAGE_tools()
{
    QSettings settings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
    const QString appDir = QCoreApplication::applicationDirPath();
    m_serviceAccount = settings.value(StorageSettings::SERVICE_ACCOUNT).toString();
    m_host =
        settings.value(StorageSettings::HOST, QStringLiteral("storage.googleapis.com")).toString();
    m_timeoutMs = settings.value(StorageSettings::TRANSFER_TIMEOUT_MS, 60000).toInt();
    if (m_timeoutMs <= 0)
        m_timeoutMs = 60000;
    m_updatePublicKeyPath = settings
                                .value(StorageSettings::UPDATE_PUBLIC_KEY,
                                       appDir + QStringLiteral("/certificate/update.pub.pem"))
                                .toString();
    const QString caPath = settings.value(StorageSettings::CA_CERTIFICATES).toString();
    if (!caPath.isEmpty()) {
        m_caCertificates = QSslCertificate::fromPath(caPath, QSsl::Pem);
        if (m_caCertificates.isEmpty())
            qWarning().noquote() << "Object store: no certificate authority read from" << caPath;
    }
    loadKey(
        settings
            .value(StorageSettings::KEY_FILE, appDir + QStringLiteral("/certificate/certif.p12"))
            .toString(),
        settings.value(StorageSettings::KEY_PASSPHRASE).toString().toUtf8());
}

STORAGE_tools::~STORAGE_tools()
{
    EVP_PKEY_free(m_key);
}

void STORAGE_tools::loadKey(const QString& path, const QByteArray& passphrase)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("unable to open .p12");
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    auto parse = [&]() -> EVP_PKEY* {
        std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(bytes.constData(), bytes.size()));
        PKCS12* p12 = bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr;
        if (!p12) {
            qWarning("Error reading PKCS#12 file ");
            return nullptr;
        }
        EVP_PKEY* key = nullptr;
        const int ok = PKCS12_parse(p12, passphrase.constData(), &key, nullptr, nullptr);
        PKCS12_free(p12);
        if (ok != 1) {
            EVP_PKEY_free(key);
            return nullptr;
        }
        return key;
    };

    EVP_PKEY* key = parse();
    if (!key) {
        // Files made by older tools use RC2 or 3DES, which OpenSSL 3 keeps in its legacy
        // provider. Loading it explicitly also requires loading the default one again.
        static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        static OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
        ERR_clear_error();
        if (legacy && deflt)
            key = parse();
    }
    ERR_clear_error();
    if (!key) {
        qWarning("Error parsing PKCS#12 file\n");
        return;
    }
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        qWarning("Error parsing PKCS#12 file\n");
        EVP_PKEY_free(key);
        return;
    }
    m_key = key;
}

qint64 STORAGE_tools::expiryFor(qint64 nowMs, int validitySeconds)
{
    return nowMs / 1000 + validitySeconds;
}

QByteArray STORAGE_tools::stringToSign(const QString& verb, const QString& bucket,
                                       const QString& name, qint64 expiry)
{
    return (verb + QStringLiteral("\n\n\n") + QString::number(expiry) + QStringLiteral("\n/")
            + bucket + QLatin1Char('/') + name)
        .toUtf8();
}

QString STORAGE_tools::encodeSignature(const QByteArray& signature)
{
    QString text = QString::fromLatin1(signature.toBase64());
    text.replace(QLatin1Char('+'), QStringLiteral("%2B"));
    text.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    text.replace(QLatin1Char('='), QStringLiteral("%3D"));
    return text;
}

QByteArray STORAGE_tools::sign(const QByteArray& message) const
{
    // One key for every worker: sign one message at a time.
    std::lock_guard<std::mutex> lock(m_signMutex);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) {
        qWarning("Couldn't create EVP context");
        return QByteArray();
    }
    QByteArray signature;
    size_t length = 0;
    if (!m_key || EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, m_key) != 1) {
        qWarning("Couldn't exec EVP_SignInit.");
    } else if (EVP_DigestSignUpdate(ctx, message.constData(), size_t(message.size())) != 1) {
        qWarning("Couldn't calculate hash of message.");
    } else if (EVP_DigestSignFinal(ctx, nullptr, &length) != 1 || length == 0) {
        qWarning("Couldn't calculate signature.");
    } else {
        signature.resize(int(length));
        if (EVP_DigestSignFinal(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length)
            != 1) {
            qWarning("Couldn't calculate signature.");
            signature.clear();
        } else {
            signature.resize(int(length));
        }
    }
    ERR_clear_error();
    EVP_MD_CTX_free(ctx);
    return signature;
}

QUrl STORAGE_tools::signedUrl(const QString& verb, const QString& bucket, const QString& name,
                              int validity) const
{
    const qint64 expiry = expiryFor(QDateTime::currentMSecsSinceEpoch(), validity);
    const QString signature = encodeSignature(sign(stringToSign(verb, bucket, name, expiry)));
    return QUrl(QStringLiteral("https://") + m_host + QLatin1Char('/') + bucket + QLatin1Char('/')
                    + name + QStringLiteral("?GoogleAccessId=") + m_serviceAccount
                    + QStringLiteral("&Expires=") + QString::number(expiry)
                    + QStringLiteral("&Signature=") + signature,
                QUrl::TolerantMode);
}

QNetworkRequest STORAGE_tools::makeRequest(const QUrl& url) const
{
    // No header of our own: the signature covers empty Content-MD5 and Content-Type lines.
    QNetworkRequest request(url);
    request.setTransferTimeout(m_timeoutMs);
    if (!m_caCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_caCertificates);
        request.setSslConfiguration(tls);
    }
    return request;
}

STORAGE_tools::Result STORAGE_tools::transfer(const QString& verb, const QString& bucket,
                                              const QString& name, int validity,
                                              const QByteArray& data)
{
    Result result;
    QNetworkAccessManager manager;
    const QNetworkRequest request = makeRequest(signedUrl(verb, bucket, name, validity));
    QNetworkReply* reply = nullptr;
    if (verb == QLatin1String("PUT"))
        reply = manager.put(request, data);
    else if (verb == QLatin1String("DELETE"))
        reply = manager.deleteResource(request);
    else
        reply = manager.get(request);

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();

    if (reply->error() != QNetworkReply::NoError) {
        qWarning().noquote() << replyError(reply);
        qWarning().noquote() << loggableUrl(request.url());
    } else {
        result.body = reply->readAll();
        if (replyIsWhole(reply, result.body.size())) {
            result.ok = true;
        } else {
            qWarning().noquote()
                << "Object store: incomplete answer," << result.body.size() << "bytes of"
                << reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            qWarning().noquote() << loggableUrl(request.url());
            result.body.clear();
        }
    }
    delete reply;
    return result;
}

bool STORAGE_tools::SendDataToStore(const QString& name, const QByteArray& data)
{
    return transfer(QStringLiteral("PUT"), Tovik_Globals::ENVIRONMENT_NAME, name, UPLOAD_VALIDITY_S,
                    data)
        .ok;
}

bool STORAGE_tools::deleteDataFromStore(const QString& name)
{
    return transfer(QStringLiteral("DELETE"), Tovik_Globals::ENVIRONMENT_NAME, name,
                    UPLOAD_VALIDITY_S)
        .ok;
}

QByteArray STORAGE_tools::getDataFromStore(const QString& name)
{
    return transfer(QStringLiteral("GET"), Tovik_Globals::ENVIRONMENT_NAME, name,
                    DOWNLOAD_VALIDITY_S)
        .body;
}

bool STORAGE_tools::packageIsAuthentic(const QByteArray& package, const QByteArray& signature) const
{
    if (signature.isEmpty())
        return false;
    QFile file(m_updatePublicKeyPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Update public key not found:" << m_updatePublicKeyPath;
        return false;
    }
    const QByteArray pem = file.readAll();
    const std::optional<bool> ok = signatureMatches(pem, package, signature);
    if (!ok)
        qWarning().noquote() << "Update public key unreadable:" << m_updatePublicKeyPath;
    return ok.value_or(false);
}

std::optional<bool> STORAGE_tools::signatureMatches(const QByteArray& publicKeyPem,
                                                    const QByteArray& package,
                                                    const QByteArray& signature)
{
    std::unique_ptr<BIO, BioFree> bio(
        BIO_new_mem_buf(publicKeyPem.constData(), publicKeyPem.size()));
    std::unique_ptr<EVP_PKEY, PkeyFree> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key) {
        ERR_clear_error();
        return std::nullopt;
    }
    if (signature.isEmpty())
        return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok =
        ctx && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key.get()) == 1
        && EVP_DigestVerifyUpdate(ctx, package.constData(), size_t(package.size())) == 1
        && EVP_DigestVerifyFinal(ctx, reinterpret_cast<const unsigned char*>(signature.constData()),
                                 size_t(signature.size()))
               == 1;
    EVP_MD_CTX_free(ctx);
    ERR_clear_error();
    return ok;
}

void STORAGE_tools::tellUser(const QString& text)
{
    m_lastUpdateError = text;
    Notices::tell(Notice::Warning, trText("Erreur"), text);
}

bool STORAGE_tools::getUpdateSoftFromStore(const QString& fileName, const QString& folder)
{
    m_lastUpdateError.clear();
    // The name comes from the cloud: only its last component becomes a file, inside the folder.
    const QString localName = SafePath::cleanName(fileName);
    const std::optional<QString> target =
        localName.isEmpty() ? std::nullopt : SafePath::join(folder, localName);
    if (!target) {
        qWarning() << "Update package name refused:"
                   << fileName; // quoted: the name may hold control characters
        return false;
    }

    QNetworkAccessManager manager;
    const QNetworkRequest request =
        makeRequest(signedUrl(QStringLiteral("GET"), SOFTWARE_BUCKET, fileName, UPLOAD_VALIDITY_S));
    QNetworkReply* reply = manager.get(request);

    auto* dialog = new updateDialog(nullptr);
    dialog->infos(fileName, 0);
    dialog->show();

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, dialog, &updateDialog::setBarValue);
    QObject::connect(dialog->cancelButton, &QPushButton::clicked, reply, &QNetworkReply::abort);
    if (!reply->isFinished())
        loop.exec();

    bool received = false;
    QByteArray package;
    if (reply->error() != QNetworkReply::NoError) {
        qWarning().noquote() << replyError(reply);
        qWarning().noquote() << loggableUrl(request.url());
    } else {
        package = reply->readAll();
        const bool announced = reply->header(QNetworkRequest::ContentLengthHeader).isValid();
        received = replyIsWhole(reply, package.size()) && (dialog->completed || !announced);
        if (!received)
            qWarning().noquote() << "Update package incomplete:" << package.size() << "bytes";
    }
    delete reply;
    dialog->hide();

    bool written = false;
    if (received) {
        const Result signature = transfer(QStringLiteral("GET"), SOFTWARE_BUCKET,
                                          fileName + QStringLiteral(".sig"), UPLOAD_VALIDITY_S);
        if (!signature.ok || !packageIsAuthentic(package, signature.body)) {
            qWarning().noquote() << "Update package signature not verified, package discarded:"
                                 << localName;
            tellUser(
                trText(
                    "Le fichier de mise à jour « %1 » n'a pas pu être authentifié : il n'a pas été "
                    "enregistré.")
                    .arg(localName));
        } else {
            QSaveFile file(*target);
            qint64 count = -1;
            if (file.open(QIODevice::WriteOnly))
                count = file.write(package);
            written = count == package.size() && file.commit();
            if (!written)
                file.cancelWriting();
            qDebug().noquote() << "bytes written : " + QString::number(written ? count : -1);
            if (!written)
                tellUser(trText("Le fichier de mise à jour n'a pas pu être enregistré dans le "
                                "dossier « %1 ».")
                             .arg(QDir::toNativeSeparators(folder)));
        }
    }
    delete dialog;
    return written;
}
