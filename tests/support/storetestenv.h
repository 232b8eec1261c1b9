#pragma once

// What the object-store tests share: the test store's environment (tools/testenv/servers.d/
// 30-objectstore.sh), the client settings pointing at it, signing with the test keys,
// and a closer for modal message boxes.

#include "storage_tools.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

namespace StoreTestEnv {

inline QString env(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// Empty when the test store runs; else the message to fail with.
inline QString missing()
{
    for (const char* v : {"CHROMALYNE_TEST_STORE_HOST", "CHROMALYNE_TEST_STORE_KEY", "CHROMALYNE_TEST_CA_CERT",
                          "CHROMALYNE_TEST_STORE_DATA", "CHROMALYNE_TEST_UPDATE_KEY"}) {
        if (qEnvironmentVariableIsEmpty(v))
            return QStringLiteral("%1 is not set: the test object store is not running; run the tests "
                                  "through tools/run-tests.sh")
                .arg(QLatin1String(v));
    }
    return QString();
}

inline QString httpsHost()
{
    return env("CHROMALYNE_TEST_STORE_HOST") + QLatin1Char(':') + env("CHROMALYNE_TEST_STORE_HTTPS_PORT");
}

// The client settings that reach the test store, beside the settings already there.
inline void pointAtTestStore(int timeoutMs = 60000)
{
    QSettings s(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
    s.setValue(StorageSettings::HOST, httpsHost());
    s.setValue(StorageSettings::SERVICE_ACCOUNT, env("CHROMALYNE_TEST_STORE_ACCESS_ID"));
    s.setValue(StorageSettings::KEY_FILE, env("CHROMALYNE_TEST_STORE_KEY"));
    s.setValue(StorageSettings::KEY_PASSPHRASE, env("CHROMALYNE_TEST_STORE_PASSPHRASE"));
    s.setValue(StorageSettings::CA_CERTIFICATES, env("CHROMALYNE_TEST_CA_CERT"));
    s.setValue(StorageSettings::TRANSFER_TIMEOUT_MS, timeoutMs);
}

// Client settings for the test store, and the key update files are signed with; call inside
// a TestHome.
inline void configure(int timeoutMs = 60000)
{
    // The toolkit fixes the settings folder once per process: start from nothing each time.
    QSettings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE")).clear();
    pointAtTestStore(timeoutMs);
    QSettings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"))
        .setValue(StorageSettings::UPDATE_PUBLIC_KEY, env("CHROMALYNE_TEST_UPDATE_PUBKEY"));
}

inline void setSetting(const char* key, const QVariant& value)
{
    QSettings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE")).setValue(QLatin1String(key), value);
}

// A name no other test run uses.
inline QString unique(const QString& stem)
{
    static int n = 0;
    return QStringLiteral("%1-%2-%3-%4")
        .arg(stem)
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(++n);
}

// RSA-SHA256 signature with a PEM private key (the update key) or a PKCS#12 file.
inline QByteArray signWith(EVP_PKEY* key, const QByteArray& data)
{
    QByteArray sig;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t len = 0;
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1
        && EVP_DigestSignUpdate(ctx, data.constData(), size_t(data.size())) == 1
        && EVP_DigestSignFinal(ctx, nullptr, &len) == 1) {
        sig.resize(int(len));
        if (EVP_DigestSignFinal(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len) == 1)
            sig.resize(int(len));
        else
            sig.clear();
    }
    EVP_MD_CTX_free(ctx);
    return sig;
}

inline QByteArray signWithPem(const QString& pemPath, const QByteArray& data)
{
    QFile f(pemPath);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray pem = f.readAll();
    BIO* bio = BIO_new_mem_buf(pem.constData(), pem.size());
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key)
        return QByteArray();
    const QByteArray sig = signWith(key, data);
    EVP_PKEY_free(key);
    return sig;
}

inline QByteArray signWithServiceAccount(const QByteArray& data)
{
    QFile f(env("CHROMALYNE_TEST_STORE_KEY"));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray der = f.readAll();
    BIO* bio = BIO_new_mem_buf(der.constData(), der.size());
    PKCS12* p12 = d2i_PKCS12_bio(bio, nullptr);
    BIO_free(bio);
    EVP_PKEY* key = nullptr;
    if (p12)
        PKCS12_parse(p12, env("CHROMALYNE_TEST_STORE_PASSPHRASE").toUtf8().constData(), &key, nullptr, nullptr);
    PKCS12_free(p12);
    if (!key)
        return QByteArray();
    const QByteArray sig = signWith(key, data);
    EVP_PKEY_free(key);
    return sig;
}

// Puts an object straight into the store's folder, as the service would have uploaded it.
inline bool putObject(const QString& bucket, const QString& name, const QByteArray& data)
{
    const QString dir = env("CHROMALYNE_TEST_STORE_DATA") + QLatin1Char('/') + bucket;
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(name)));
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline bool objectExists(const QString& bucket, const QString& name)
{
    return QFile::exists(env("CHROMALYNE_TEST_STORE_DATA") + QLatin1Char('/') + bucket + QLatin1Char('/')
                         + QString::fromLatin1(QUrl::toPercentEncoding(name)));
}

} // namespace StoreTestEnv
