// What the object store answers, as the client handles it: the length and encoding headers
// against the body received, the error text of a failed request (logged without the signed
// query) and the detached signature of a software package.
#include "fuzzsupport.h"

#include "storage_tools.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdlib>

CHROMALYNE_FUZZ_INIT

namespace {

struct Key
{
    EVP_PKEY* pkey = nullptr;
    QByteArray publicPem;
};

const Key& testKey()
{
    static const Key key = [] {
        Key k;
        k.pkey = EVP_RSA_gen(1024);
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, k.pkey);
        char* bytes = nullptr;
        const long n = BIO_get_mem_data(bio, &bytes);
        k.publicPem = QByteArray(bytes, int(n));
        BIO_free(bio);
        return k;
    }();
    return key;
}

QByteArray sign(const QByteArray& message)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t len = 0;
    QByteArray out;
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, testKey().pkey) == 1
        && EVP_DigestSign(ctx, nullptr, &len,
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          size_t(message.size()))
               == 1) {
        out.resize(int(len));
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       size_t(message.size()));
        out.resize(int(len));
    }
    EVP_MD_CTX_free(ctx);
    return out;
}

// No "?query" naming a signing key may be left, up to its next blank.
bool keepsSignedQuery(const QString& text)
{
    for (int at = text.indexOf(QLatin1Char('?')); at >= 0;
         at = text.indexOf(QLatin1Char('?'), at + 1)) {
        int end = at;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        const QString part = text.mid(at, end - at);
        if (part.contains(QLatin1String("GoogleAccessId="))
            || part.contains(QLatin1String("Signature="))
            || part.contains(QLatin1String("Expires=")))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, int(size) - 1);
    switch (data[0] % 4) {
    case 0: {
        // First line: the Content-Length text; second: Content-Encoding; then the body.
        const int nl1 = rest.indexOf('\n');
        const int nl2 = nl1 < 0 ? -1 : rest.indexOf('\n', nl1 + 1);
        if (nl2 < 0)
            return 0;
        bool numeric = false;
        const qlonglong length = rest.left(nl1).toLongLong(&numeric);
        const QVariant header = numeric ? QVariant(length) : QVariant();
        const QByteArray encoding = rest.mid(nl1 + 1, nl2 - nl1 - 1);
        const qint64 received = rest.size() - nl2 - 1;
        const bool whole = STORAGE_tools::bodyIsWhole(header, encoding, received);
        const QByteArray e = encoding.trimmed().toLower();
        if (numeric && (e.isEmpty() || e == "identity") && whole != (length == received))
            std::abort();
        break;
    }
    case 1: {
        // Any UTF-16, unpaired surrogates included, around the signed URL.
        const QUrl url(QStringLiteral(
            "https://store.test/bucket/object?GoogleAccessId=svc&Expires=1&Signature=c2ln"));
        QString text = QString(reinterpret_cast<const QChar*>(rest.constData()), rest.size() / 2);
        if (data[0] & 4)
            text.insert(text.size() / 2, url.toString());
        if (keepsSignedQuery(STORAGE_tools::loggableError(text, url)))
            std::abort();
        break;
    }
    case 2: {
        const int half = rest.size() / 2;
        const QByteArray package = rest.left(half);
        const std::optional<bool> fuzzed =
            STORAGE_tools::signatureMatches(testKey().publicPem, package, rest.mid(half));
        if (!fuzzed)
            std::abort();
        if (data[0] & 4) {
            // A genuine signature verifies, and a changed package does not.
            const QByteArray signature = sign(package);
            if (STORAGE_tools::signatureMatches(testKey().publicPem, package, signature) != true
                || STORAGE_tools::signatureMatches(testKey().publicPem, package + 'x', signature)
                       != false)
                std::abort();
        }
        break;
    }
    default:
        // The public key file itself.
        (void)STORAGE_tools::signatureMatches(rest, QByteArrayLiteral("package"),
                                              QByteArrayLiteral("signature"));
        break;
    }
    return 0;
}
