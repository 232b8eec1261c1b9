#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <mutex>
#include <optional>

class QNetworkRequest;
class QVariant;
class QUrl;
typedef struct evp_pkey_st EVP_PKEY;

// Settings of the object store (QSettings "Tovik" / "CHROMALYNE"), read once by the constructor.
namespace StorageSettings {
// Store endpoint, host[:port], always reached over HTTPS. Default "storage.googleapis.com".
constexpr const char* HOST = "objectStore/host";
// Service-account id written into every URL. Default empty.
constexpr const char* SERVICE_ACCOUNT = "objectStore/serviceAccount";
// PKCS#12 file of the service account's key. Default: beside the program, "certificate/certif.p12".
constexpr const char* KEY_FILE = "objectStore/keyFile";
// Pass phrase of that file. Default empty.
constexpr const char* KEY_PASSPHRASE = "objectStore/keyPassphrase";
// PEM file of extra certificate authorities trusted for the store (besides the system's). Default none.
constexpr const char* CA_CERTIFICATES = "objectStore/caCertificates";
// A request fails when nothing moves for this long, in ms. Default 60000.
constexpr const char* TRANSFER_TIMEOUT_MS = "objectStore/transferTimeoutMs";
// Largest case item a download holds in memory, in bytes. Default 268435456 (256 MiB).
constexpr const char* MAX_ITEM_BYTES = "objectStore/maxItemBytes";
// Largest software package a download writes, in bytes. Default 4294967296 (4 GiB).
constexpr const char* MAX_PACKAGE_BYTES = "objectStore/maxPackageBytes";
// PEM public key that software packages are signed with.
// Default: beside the program, "certificate/update.pub.pem".
constexpr const char* UPDATE_PUBLIC_KEY = "objectStore/updatePublicKey";
} // namespace StorageSettings

// Client of the cloud object store: plain HTTPS requests on URLs it signs itself with the
// service account's RSA key (query keys "GoogleAccessId", "Expires", "Signature"). Every
// operation blocks its calling thread, in a local event loop, until the reply has finished;
// operations may run from several threads at once (signing is serialised).
class STORAGE_tools
{
public:
    static constexpr int UPLOAD_VALIDITY_S = 1000;    // upload, deletion, software download
    static constexpr int DOWNLOAD_VALIDITY_S = 86400; // download of case items
    static constexpr qint64 DEFAULT_MAX_ITEM_BYTES = qint64(256) << 20;
    static constexpr qint64 DEFAULT_MAX_PACKAGE_BYTES = qint64(4) << 30;
    static const QString SOFTWARE_BUCKET;             // "download_software"

    STORAGE_tools();
    ~STORAGE_tools();
    STORAGE_tools(const STORAGE_tools&) = delete;
    STORAGE_tools& operator=(const STORAGE_tools&) = delete;

    // PUT of the bytes as bucket/name (the case bucket); true when the store accepted them.
    bool SendDataToStore(const QString& name, const QByteArray& data);
    // DELETE of bucket/name; true when the store reports no error.
    bool deleteDataFromStore(const QString& name);
    // GET of bucket/name: the whole body, or empty data on any error or incomplete body, and for
    // a body larger than the item limit (refused as soon as it is known, never held whole).
    QByteArray getDataFromStore(const QString& name);
    // Interface thread only. Streams "download_software"/fileName, with the progress dialog, into
    // a temporary file beside folder + "/" + the last component of fileName, checks its detached
    // signature "<fileName>.sig" against the update public key and only then puts it in place.
    // True only when the whole, authentic package was written; a package that fails its check or
    // exceeds the package limit is discarded and the user told so.
    bool getUpdateSoftFromStore(const QString& fileName, const QString& folder);

    bool hasKey() const { return m_key != nullptr; }
    // French text of the last failure of getUpdateSoftFromStore that the user was shown, or empty.
    QString lastUpdateError() const { return m_lastUpdateError; }

    // The pieces of the signing scheme.
    // Expiry: whole seconds of nowMs (milliseconds since 1970 UTC), plus the validity.
    static qint64 expiryFor(qint64 nowMs, int validitySeconds);
    // verb "\n\n\n" expiry "\n/" bucket "/" name: empty Content-MD5 and Content-Type lines.
    // The name is signed as it is and percent-encoded in the address.
    static QByteArray stringToSign(const QString& verb, const QString& bucket, const QString& name,
                                   qint64 expiry);
    // Base64 with "+", "/" and "=" written "%2B", "%2F" and "%3D"; nothing else escaped.
    static QString encodeSignature(const QByteArray& signature);

    // The handling of what the store answers.
    // Whether a body of `received` bytes is whole, by the reply's Content-Length (invalid when
    // absent) and Content-Encoding values.
    static bool bodyIsWhole(const QVariant& contentLength, const QByteArray& contentEncoding,
                            qint64 received);
    // A failed reply's error text as it may be logged: no signed query left in it.
    static QString loggableError(QString errorText, const QUrl& url);
    // Whether signature is an RSA-SHA256 signature of package by the PEM public key; nothing
    // when the key cannot be read.
    static std::optional<bool> signatureMatches(const QByteArray& publicKeyPem,
                                                const QByteArray& package,
                                                const QByteArray& signature);

private:
    struct Result
    {
        bool ok = false;
        QByteArray body;
    };

    QByteArray sign(const QByteArray& message) const;
    QUrl signedUrl(const QString& verb, const QString& bucket, const QString& name,
                   int validity) const;
    QNetworkRequest makeRequest(const QUrl& url) const;
    Result transfer(const QString& verb, const QString& bucket, const QString& name, int validity,
                    const QByteArray& data = QByteArray());
    QByteArray updatePublicKey() const;
    void tellUser(const QString& text);
    void loadKey(const QString& path, const QByteArray& passphrase);

    QString m_serviceAccount;
    EVP_PKEY* m_key = nullptr;
    QString m_host;
    int m_timeoutMs = 60000;
    QList<QSslCertificate> m_caCertificates;
    QString m_updatePublicKeyPath;
    qint64 m_maxItemBytes = DEFAULT_MAX_ITEM_BYTES;
    qint64 m_maxPackageBytes = DEFAULT_MAX_PACKAGE_BYTES;
    QString m_lastUpdateError;
    mutable std::mutex m_signMutex;
};
