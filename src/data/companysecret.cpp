/*
 * Encrypts a password into a marked text form and decrypts it again. protect and reveal both get
 * the key from installationKey, which reads the key file and, for protect only, may create it
 * first. Each writes its output parameter only on success, and both overwrite their key and plain
 * text buffers before returning.
 */
#include "companysecret.h"

#include "datasettings.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace {

// reveal tells encrypted values from plain ones by this prefix alone, so changing it would make
// existing encrypted values come back as if they were passwords.
const QByteArray kMark = QByteArrayLiteral("gcm1:");
// Binds the cipher text to its purpose: a value copied into another protected field fails.
const QByteArray kAad = QByteArrayLiteral("Chromalyne societe.mot_de_passe");
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

// Keeps threads of this process from reading the key file while another is still writing it.
QMutex g_keyMutex;

struct CtxFree
{
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

void wipe(QByteArray& bytes)
{
    // clear() alone would release the buffer with its bytes still in it.
    bytes.fill('\0');
    bytes.clear();
}

QByteArray readKey(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    // A valid file holds 64 hexadecimal digits and a newline; the limit of 128 bytes bounds the
    // read if the file is something else.
    QByteArray hex = f.read(kKeySize * 4).trimmed();
    QByteArray key = QByteArray::fromHex(hex);
    wipe(hex);
    if (key.size() != kKeySize)
        return QByteArray();
    return key;
}

// Creates the key file (mode 0600 from its creation) unless it exists; another writer that
// won the race leaves its key, which is then read.
bool createKey(const QString& path)
{
    QByteArray key(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1)
        return false;
    QByteArray hex = key.toHex() + '\n';
    wipe(key);
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        wipe(hex);
        return errno == EEXIST;
    }
    bool ok = ::write(fd, hex.constData(), size_t(hex.size())) == hex.size();
    // `ok` stands last so that fsync and close run even after a failed step. The sync comes before
    // success is reported, because a password encrypted under a key that never reached the disk
    // could not be recovered.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    wipe(hex);
    // A partial file left behind would block every later attempt, as installationKey creates a key
    // only where no file exists.
    if (!ok)
        ::unlink(native.constData());
    return ok;
}

QByteArray installationKey(bool create)
{
    QMutexLocker lock(&g_keyMutex);
    const QString path = CompanySecret::keyFile();
    QByteArray key = readKey(path);
    // An existing file that cannot be read is not replaced: a new key could not decrypt what was
    // encrypted under the old one.
    if (key.isEmpty() && create && !QFileInfo::exists(path) && createKey(path))
        key = readKey(path);
    if (key.isEmpty())
        qWarning() << "Societe : the installation key cannot be read";
    return key;
}

} // namespace

namespace CompanySecret {

QString keyFile()
{
    QSettings settings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
    const QString set = settings.value(QStringLiteral("Database/companyKeyFile")).toString();
    if (!set.isEmpty())
        return set;
    return QFileInfo(DataSettings::localPasswordFile()).absolutePath()
           + QStringLiteral("/societe.key");
}

bool protect(const QString& password, QString* stored)
{
    if (password.isEmpty()) {
        *stored = QString();
        return true;
    }
    QByteArray key = installationKey(true);
    if (key.isEmpty())
        return false;
    QByteArray plain = password.toUtf8();
    // One buffer holds nonce, cipher text and tag in stored order: 8 password bytes give 12 + 8 +
    // 16 = 36 bytes, or 48 base64 characters after the mark.
    QByteArray out(kNonceSize + plain.size() + kTagSize, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    auto* cipher = nonce + kNonceSize;
    // GCM must not reuse a nonce under the same key, so each call draws a new one; the same
    // password therefore gets a different stored form each time.
    bool ok = RAND_bytes(nonce, kNonceSize) == 1;
    Ctx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int total = 0;
    // The update with a null output feeds in kAad, which is authenticated but not stored, and must
    // come before the text.
    ok = ok && ctx
         && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                               reinterpret_cast<const unsigned char*>(key.constData()), nonce)
                == 1
         && EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                              reinterpret_cast<const unsigned char*>(kAad.constData()), kAad.size())
                == 1
         && EVP_EncryptUpdate(ctx.get(), cipher, &len,
                              reinterpret_cast<const unsigned char*>(plain.constData()),
                              plain.size())
                == 1;
    total = len;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), cipher + total, &len) == 1;
    total += len;
    // GCM adds no padding, so the cipher text is as long as the plain text and the tag fits
    // exactly behind it.
    ok = ok && total == plain.size()
         && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + total) == 1;
    wipe(plain);
    wipe(key);
    if (!ok)
        return false;
    *stored = QString::fromLatin1(kMark + out.toBase64());
    return true;
}

bool reveal(const QString& stored, QString* password)
{
    const QByteArray value = stored.toLatin1();
    if (!stored.startsWith(QLatin1String(kMark))) {
        *password = stored;
        return true;
    }
    const QByteArray raw = QByteArray::fromBase64(value.mid(kMark.size()));
    // Guarantees that the size computed below is not negative; exactly 28 bytes would mean an
    // empty cipher text.
    if (raw.size() < kNonceSize + kTagSize)
        return false;
    // No key is created here, since a new one could not open an existing value.
    QByteArray key = installationKey(false);
    if (key.isEmpty())
        return false;
    const int size = raw.size() - kNonceSize - kTagSize;
    const auto* nonce = reinterpret_cast<const unsigned char*>(raw.constData());
    const auto* cipher = nonce + kNonceSize;
    // A separate copy, because the call that sets the tag takes a non-const pointer.
    QByteArray tag = raw.right(kTagSize);
    QByteArray plain(size + 16, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    Ctx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int total = 0;
    bool ok =
        ctx
        && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                              reinterpret_cast<const unsigned char*>(key.constData()), nonce)
               == 1
        && EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                             reinterpret_cast<const unsigned char*>(kAad.constData()), kAad.size())
               == 1
        && EVP_DecryptUpdate(ctx.get(), out, &len, cipher, size) == 1;
    total = len;
    // The final step checks the tag, which must be set before it. Until that succeeds the
    // decrypted bytes are unverified, so they reach `password` only after the check.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1
         && EVP_DecryptFinal_ex(ctx.get(), out + total, &len) == 1;
    total += len;
    wipe(key);
    if (!ok) {
        wipe(plain);
        qWarning() << "Societe : the stored cloud password cannot be read";
        return false;
    }
    *password = QString::fromUtf8(plain.constData(), total);
    wipe(plain);
    return true;
}

} // namespace CompanySecret
