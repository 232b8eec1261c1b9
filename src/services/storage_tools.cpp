/*
 * Signs URLs for a cloud object store, exchanges case items with it in memory, and installs
 * software packages from it on disk. Construction reads the settings, trusted certificates and RSA
 * key; a request then flows from the text to sign, through the signature, into an address and a
 * network request. Callbacks collect the body while a local event loop holds the caller. Case
 * items and detached signatures share one transfer routine, whereas a package is streamed into a
 * temporary file and a digest at once, and is put in place after the signature check. The private
 * key is shared between threads behind a mutex, while the last update error has no lock.
 */
#include "storage_tools.h"

#include "logtext.h"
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

// Holds the packages and their ".sig" files; case items go to the bucket named by
// Tovik_Globals::ENVIRONMENT_NAME.
const QString STORAGE_tools::SOFTWARE_BUCKET = QStringLiteral("download_software");

namespace {

// STORAGE_tools is not a QObject and has no tr(), so the translation context is given by name.
// Changing that name would lose the existing translations of these texts.
QString trText(const char* text)
{
    return QCoreApplication::translate("STORAGE_tools", text);
}

// The URL as it may be logged: the query holds the signature and never reaches the log.
QString loggableUrl(const QUrl& url)
{
    return url.toString(QUrl::RemoveQuery);
}

// The toolkit's error text of a failed reply, as it may be logged: it quotes the server's
// reason phrase, which is cut past a few hundred bytes.
QString replyError(const QNetworkReply* reply)
{
    const QUrl url = reply->request().url();
    // The query is stripped before the text is cut. The limit grows by the length of the address,
    // so that a long address quoted in the error does not use up the room meant for the reason
    // phrase.
    return LogText::cut(STORAGE_tools::loggableError(reply->errorString(), url),
                        LogText::OUTSIDE_LIMIT + loggableUrl(url).toUtf8().size());
}

bool replyIsWhole(const QNetworkReply* reply, qint64 received)
{
    return STORAGE_tools::bodyIsWhole(reply->header(QNetworkRequest::ContentLengthHeader),
                                      reply->rawHeader("Content-Encoding"), received);
}

// Deleters for unique_ptr, so that OpenSSL objects are released on early returns too.
struct PkeyFree
{
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree
{
    void operator()(BIO* b) const { BIO_free(b); }
};

// What the toolkit may buffer of an answer before it is read: a body is held or written piece
// by piece, never whole in the toolkit's buffer.
constexpr qint64 kReadBufferBytes = 1 << 20;

// Reads a byte limit that is certain to be positive: a missing key, text such as "256M", zero and
// negative numbers all give the fallback.
qint64 sizeSetting(const QSettings& settings, const char* key, qint64 fallback)
{
    bool ok = false;
    const qint64 value = settings.value(QLatin1String(key)).toLongLong(&ok);
    return ok && value > 0 ? value : fallback;
}

// RSA-SHA256 check of data that arrives in pieces, against a PEM public key.
class StreamVerifier
{
public:
    // Reads the key, then starts the digest; m_ok ends up true if each step worked. An empty or
    // malformed PEM leaves m_key null, which matches() reports differently from a wrong signature.
    explicit StreamVerifier(const QByteArray& publicKeyPem)
    {
        std::unique_ptr<BIO, BioFree> bio(
            BIO_new_mem_buf(publicKeyPem.constData(), publicKeyPem.size()));
        m_key.reset(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
        m_ctx = m_key ? EVP_MD_CTX_new() : nullptr;
        m_ok =
            m_ctx && EVP_DigestVerifyInit(m_ctx, nullptr, EVP_sha256(), nullptr, m_key.get()) == 1;
        // OpenSSL keeps its errors in a queue per thread. Entries left behind could make a later
        // TLS call on this thread look failed, so the queue is emptied after each use here.
        ERR_clear_error();
    }
    // Runs before m_key is destroyed, and accepts the null context left by an unreadable key.
    ~StreamVerifier() { EVP_MD_CTX_free(m_ctx); }
    // A copy would free the same digest context twice.
    StreamVerifier(const StreamVerifier&) = delete;
    StreamVerifier& operator=(const StreamVerifier&) = delete;

    void update(const QByteArray& piece)
    {
        // The first failure is kept: later pieces are skipped and matches() answers false.
        if (m_ok && !piece.isEmpty())
            m_ok = EVP_DigestVerifyUpdate(m_ctx, piece.constData(), size_t(piece.size())) == 1;
    }
    // Nothing when the key could not be read.
    std::optional<bool> matches(const QByteArray& signature)
    {
        // Three answers are possible: nothing for an unreadable key, false for a mismatch or any
        // digest failure, true for a match. Call it after the last piece, because it closes the
        // digest; a second call on a readable key gives false.
        if (!m_key)
            return std::nullopt;
        // OpenSSL returns 1 for a match and 0 or a negative number otherwise, so the result is
        // compared with 1 instead of being read as a truth value.
        const bool ok = m_ok && !signature.isEmpty()
                        && EVP_DigestVerifyFinal(
                               m_ctx, reinterpret_cast<const unsigned char*>(signature.constData()),
                               size_t(signature.size()))
                               == 1;
        ERR_clear_error();
        m_ok = false; // one answer per verifier
        return ok;
    }

private:
    std::unique_ptr<EVP_PKEY, PkeyFree> m_key;
    EVP_MD_CTX* m_ctx = nullptr;
    // True while the digest started, every update succeeded and no answer has been given yet.
    bool m_ok = false;
};

} // namespace

// The toolkit's error texts may quote the whole URL; strip every query from them.
QString STORAGE_tools::loggableError(QString text, const QUrl& url)
{
    // An error text may quote the address in its readable or in its percent-encoded form, so both
    // are replaced.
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
    // With 1000 bytes announced and 998 received the body counts as truncated.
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
    // Unreadable text converts to 0, which Qt takes as "no timeout"; a stalled request could then
    // block its caller for good.
    if (m_timeoutMs <= 0)
        m_timeoutMs = 60000;
    m_maxItemBytes = sizeSetting(settings, StorageSettings::MAX_ITEM_BYTES, DEFAULT_MAX_ITEM_BYTES);
    m_maxPackageBytes =
        sizeSetting(settings, StorageSettings::MAX_PACKAGE_BYTES, DEFAULT_MAX_PACKAGE_BYTES);
    m_updatePublicKeyPath = settings
                                .value(StorageSettings::UPDATE_PUBLIC_KEY,
                                       appDir + QStringLiteral("/certificate/update.pub.pem"))
                                .toString();
    const QString caPath = settings.value(StorageSettings::CA_CERTIFICATES).toString();
    if (!caPath.isEmpty()) {
        // An empty list means that nothing could be read. It is only logged, and requests go on
        // with the system's authorities.
        m_caCertificates = QSslCertificate::fromPath(caPath, QSsl::Pem);
        if (m_caCertificates.isEmpty())
            qWarning().noquote() << "Object store: no certificate authority read from" << caPath;
    }
    // A failed load does not fail the construction: m_key stays null and hasKey() tells the
    // callers.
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
        // No key is the usual state of an installation without the cloud: the log says so,
        // the terminal does not.
        qDebug("unable to open .p12");
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    // Each attempt needs its own BIO, since reading consumes it; that is why the file's bytes are
    // kept in memory. The caller owns the returned key.
    auto parse = [&]() -> EVP_PKEY* {
        std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(bytes.constData(), bytes.size()));
        PKCS12* p12 = bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr;
        if (!p12) {
            qWarning("Error reading PKCS#12 file ");
            return nullptr;
        }
        EVP_PKEY* key = nullptr;
        // The certificate and chain outputs are null because only the private key is used.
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
        // Both providers are function statics: they are loaded at most once per process, on the
        // first file that does not parse, and stay loaded for later objects. Any parse failure
        // leads here, a wrong pass phrase included.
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
    // The URL signature is RSA-SHA256, so another kind of key is of no use. It is freed here
    // because m_key does not own it yet.
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        qWarning("Error parsing PKCS#12 file\n");
        EVP_PKEY_free(key);
        return;
    }
    m_key = key;
}

qint64 STORAGE_tools::expiryFor(qint64 nowMs, int validitySeconds)
{
    // The division drops the milliseconds: 1700000000999 ms with a validity of 1000 s gives
    // 1700001000.
    return nowMs / 1000 + validitySeconds;
}

QByteArray STORAGE_tools::stringToSign(const QString& verb, const QString& bucket,
                                       const QString& name, qint64 expiry)
{
    // GET on bucket "b", name "a.jpg" and expiry 1700001000 gives "GET\n\n\n1700001000\n/b/a.jpg".
    // The store rebuilds this text from the request, so a single differing byte makes the
    // signature invalid.
    return (verb + QStringLiteral("\n\n\n") + QString::number(expiry) + QStringLiteral("\n/")
            + bucket + QLatin1Char('/') + name)
        .toUtf8();
}

QString STORAGE_tools::encodeSignature(const QByteArray& signature)
{
    // A bare "+" in a query may be read as a blank, and "=" separates keys from values. "+w=="
    // becomes "%2Bw%3D%3D"; no replacement produces a character that a later one would change
    // again.
    QString text = QString::fromLatin1(signature.toBase64());
    text.replace(QLatin1Char('+'), QStringLiteral("%2B"));
    text.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    text.replace(QLatin1Char('='), QStringLiteral("%3D"));
    return text;
}

// Returns the raw signature bytes, or an empty array when there is no key or an OpenSSL step
// fails.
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
        // The first Final call, without a buffer, gives the largest possible size; the second
        // writes the signature and the real length, to which the array is then shortened. A
        // 2048-bit key gives 256 bytes.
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
    // The clock is read once, because the same expiry must appear in the signed text and in the
    // address.
    const qint64 expiry = expiryFor(QDateTime::currentMSecsSinceEpoch(), validity);
    const QString signature = encodeSignature(sign(stringToSign(verb, bucket, name, expiry)));
    // The name is signed as it is; in the address it is percent-encoded, so that "?", "#", "%"
    // or "/" in a name from the cloud stay part of the object's name.
    return QUrl(QStringLiteral("https://") + m_host + QLatin1Char('/') + bucket + QLatin1Char('/')
                    + QString::fromLatin1(QUrl::toPercentEncoding(name))
                    + QStringLiteral("?GoogleAccessId=") + m_serviceAccount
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
        // Starting from the default configuration keeps the system's authorities; the extra ones
        // are added to this request alone.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_caCertificates);
        request.setSslConfiguration(tls);
    }
    return request;
}

// Runs one request to its end. ok is true only for an error-free answer that is whole and within
// the item limit; otherwise the body comes back empty. Any verb other than PUT and DELETE is sent
// as GET.
STORAGE_tools::Result STORAGE_tools::transfer(const QString& verb, const QString& bucket,
                                              const QString& name, int validity,
                                              const QByteArray& data)
{
    Result result;
    // A network manager belongs to the thread that created it, so each call has its own and
    // several threads can transfer at once.
    QNetworkAccessManager manager;
    const QNetworkRequest request = makeRequest(signedUrl(verb, bucket, name, validity));
    QNetworkReply* reply = nullptr;
    if (verb == QLatin1String("PUT"))
        reply = manager.put(request, data);
    else if (verb == QLatin1String("DELETE"))
        reply = manager.deleteResource(request);
    else
        reply = manager.get(request);
    reply->setReadBufferSize(kReadBufferBytes);

    // The body is taken as it arrives and refused once it is larger than the limit, whether
    // the store announced it so or keeps sending.
    const qint64 limit = m_maxItemBytes;
    bool tooLarge = false;
    auto refuse = [&] {
        // The flag is set before abort(), which can emit signals at once: take() must already
        // ignore them, and the finished signal ends the loop.
        tooLarge = true;
        result.body.clear();
        reply->abort();
    };
    auto take = [&] {
        if (tooLarge)
            return;
        const QByteArray piece = reply->readAll();
        // The size is tested before appending, so the held body stays within the limit. A body of
        // exactly the limit passes; with a limit of 1000 and 900 bytes held, a piece of 101 is
        // refused.
        if (result.body.size() + qint64(piece.size()) > limit)
            refuse();
        else
            result.body += piece;
    };
    // An announced length above the limit is refused as soon as the headers arrive, before the
    // body is collected.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!tooLarge && length.isValid() && length.toLongLong() > limit)
            refuse();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A quit() that comes before exec() has no effect, so waiting on a reply that has already
    // finished would never end.
    if (!reply->isFinished())
        loop.exec();

    // Tested before the reply's error, because abort() also sets one and the log would then name a
    // cancellation instead of the limit.
    if (tooLarge) {
        qWarning().noquote() << "Object store: answer larger than the limit of" << limit
                             << "bytes (" + QLatin1String(StorageSettings::MAX_ITEM_BYTES)
                                    + "), refused";
        qWarning().noquote() << loggableUrl(request.url());
    } else if (reply->error() != QNetworkReply::NoError) {
        qWarning().noquote() << replyError(reply);
        qWarning().noquote() << loggableUrl(request.url());
        result.body.clear();
    } else {
        // Bytes may remain in the buffer after the last readyRead. This last piece can itself pass
        // the limit, hence the second test of tooLarge.
        take();
        if (tooLarge) {
            qWarning().noquote() << "Object store: answer larger than the limit of" << limit
                                 << "bytes, refused";
        } else if (replyIsWhole(reply, result.body.size())) {
            result.ok = true;
        } else {
            qWarning().noquote()
                << "Object store: incomplete answer," << result.body.size() << "bytes of"
                << reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            qWarning().noquote() << loggableUrl(request.url());
            result.body.clear();
        }
    }
    // Deleted after the loop, outside the reply's own signals, and before the manager. This also
    // drops the callbacks that refer to this function's locals.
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
    // The ok flag is not passed on, so a stored item of zero bytes looks the same to the caller as
    // a failure.
    return transfer(QStringLiteral("GET"), Tovik_Globals::ENVIRONMENT_NAME, name,
                    DOWNLOAD_VALIDITY_S)
        .body;
}

QByteArray STORAGE_tools::updatePublicKey() const
{
    // Read for each update, so a replaced key file takes effect without a restart. An empty result
    // makes the verifier answer "nothing", and the package is refused.
    QFile file(m_updatePublicKeyPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Update public key not found:" << m_updatePublicKeyPath;
        return QByteArray();
    }
    return file.readAll();
}

std::optional<bool> STORAGE_tools::signatureMatches(const QByteArray& publicKeyPem,
                                                    const QByteArray& package,
                                                    const QByteArray& signature)
{
    // Uses the same verifier as the streamed download, with the whole package as a single piece.
    StreamVerifier verifier(publicKeyPem);
    verifier.update(package);
    return verifier.matches(signature);
}

void STORAGE_tools::tellUser(const QString& text)
{
    // Failures that are only logged do not come through here: a refused name, a network error, a
    // cancelled download and an incomplete package leave lastUpdateError() empty.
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
    const QString cannotWrite =
        trText("Le fichier de mise à jour n'a pas pu être enregistré dans le dossier « %1 ».")
            .arg(QDir::toNativeSeparators(folder));

    // The package goes to a temporary file beside its place, and takes its place only once it
    // is whole and authentic; every failure removes it.
    QSaveFile file(*target);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug().noquote() << "bytes written : -1";
        tellUser(cannotWrite);
        return false;
    }
    // The key is needed before the first byte arrives, because the digest is computed during the
    // download and the file is not read again.
    const QByteArray publicKey = updatePublicKey();
    StreamVerifier verifier(publicKey);

    QNetworkAccessManager manager;
    // The store is asked for the name exactly as given; localName serves for the disk and the
    // messages.
    const QNetworkRequest request =
        makeRequest(signedUrl(QStringLiteral("GET"), SOFTWARE_BUCKET, fileName, UPLOAD_VALIDITY_S));
    QNetworkReply* reply = manager.get(request);
    reply->setReadBufferSize(kReadBufferBytes);

    auto* dialog = new updateDialog(nullptr);
    dialog->infos(fileName, 0);
    dialog->show();

    const qint64 limit = m_maxPackageBytes;
    qint64 count = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    auto take = [&] {
        if (tooLarge || writeFailed)
            return;
        const QByteArray piece = reply->readAll();
        // The verifier must see exactly the bytes written, in the same order, so a piece reaches
        // it only after a complete write. A short write counts as a failure and stops the
        // download.
        if (count + piece.size() > limit) {
            tooLarge = true;
            reply->abort();
        } else if (file.write(piece) != piece.size()) {
            writeFailed = true;
            reply->abort();
        } else {
            verifier.update(piece);
            count += piece.size();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!tooLarge && length.isValid() && length.toLongLong() > limit) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, dialog, &updateDialog::setBarValue);
    // Cancelling ends the download through the ordinary error branch, which logs it and shows no
    // notice.
    QObject::connect(dialog->cancelButton, &QPushButton::clicked, reply, &QNetworkReply::abort);
    if (!reply->isFinished())
        loop.exec();
    // Collects what is left in the buffer; after an abort or an error there is nothing worth
    // keeping.
    if (reply->error() == QNetworkReply::NoError)
        take();

    bool received = false;
    if (tooLarge) {
        qWarning().noquote() << "Update package larger than the limit of" << limit
                             << "bytes (" + QLatin1String(StorageSettings::MAX_PACKAGE_BYTES)
                                    + "), discarded:"
                             << localName;
        // The limit is shown in whole units of 1024 * 1024 bytes: 4294967296 gives 4096.
        tellUser(trText("Le fichier de mise à jour « %1 » dépasse la taille maximale autorisée "
                        "(%2 Mo) : il n'a pas été enregistré.")
                     .arg(localName)
                     .arg(limit / (1024 * 1024)));
    } else if (writeFailed) {
        qDebug().noquote() << "bytes written : -1";
        tellUser(cannotWrite);
    } else if (reply->error() != QNetworkReply::NoError) {
        qWarning().noquote() << replyError(reply);
        qWarning().noquote() << loggableUrl(request.url());
    } else {
        const bool announced = reply->header(QNetworkRequest::ContentLengthHeader).isValid();
        // With an announced length, both the byte count and the dialog's completed flag must
        // agree. Without one there is no total to reach, so the flag is not asked for.
        received = replyIsWhole(reply, count) && (dialog->completed || !announced);
        if (!received)
            qWarning().noquote() << "Update package incomplete:" << count << "bytes";
    }
    delete reply;
    dialog->hide();

    bool written = false;
    if (received) {
        // For "setup.exe" this fetches "setup.exe.sig" into memory, under the item limit and not
        // the package limit.
        const Result signature = transfer(QStringLiteral("GET"), SOFTWARE_BUCKET,
                                          fileName + QStringLiteral(".sig"), UPLOAD_VALIDITY_S);
        // A signature that could not be fetched counts as false, not as "nothing", so the log does
        // not blame the key for it.
        const std::optional<bool> authentic =
            signature.ok ? verifier.matches(signature.body) : std::optional<bool>(false);
        // An empty key was already reported by updatePublicKey(); this message is for a file that
        // was read but holds no usable key.
        if (!authentic && !publicKey.isEmpty())
            qWarning().noquote() << "Update public key unreadable:" << m_updatePublicKeyPath;
        if (!authentic.value_or(false)) {
            qWarning().noquote() << "Update package signature not verified, package discarded:"
                                 << localName;
            tellUser(
                trText(
                    "Le fichier de mise à jour « %1 » n'a pas pu être authentifié : il n'a pas été "
                    "enregistré.")
                    .arg(localName));
        } else {
            // The one place where the package appears under its final name. Until then a file
            // already there is left untouched; commit() can still fail, for instance on a full
            // disk.
            written = file.commit();
            qDebug().noquote() << "bytes written : " + QString::number(written ? count : -1);
            if (!written)
                tellUser(cannotWrite);
        }
    }
    // Reached by every failure after the file was opened; the temporary file is dropped and not
    // renamed when the object goes out of scope.
    if (!written)
        file.cancelWriting();
    delete dialog;
    return written;
}
