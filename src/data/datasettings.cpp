/*
 * Reads the data layer's settings through one helper that falls back to a built-in default.
 * Nothing is cached: each call opens QSettings again, so a changed entry is seen by the next call.
 * The defaults build on one another: the database folder starts from the user's Documents
 * location, the password file from that folder, and the password is the trimmed content of that
 * file.
 */
#include "datasettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

QVariant value(const char* key, const QVariant& def)
{
    QSettings settings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
    const QVariant v = settings.value(QLatin1String(key));
    // An entry that is present but empty counts as unset, so blanking a value brings back its
    // default.
    if (!v.isValid() || v.toString().isEmpty())
        return def;
    return v;
}

} // namespace

namespace DataSettings {

int localPort()
{
    bool ok = false;
    const int port = value("Database/localPort", DEFAULT_LOCAL_PORT).toInt(&ok);
    // Text that is not a number and numbers outside 1 to 65535 give the default: "0" and "70000"
    // both end as 30569.
    return ok && port > 0 && port < 65536 ? port : DEFAULT_LOCAL_PORT;
}

QString bddFolder()
{
    const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    const QString base = docs.isEmpty() ? QDir::homePath() : docs.first();
    return QDir::cleanPath(
        value("Database/folder", base + QStringLiteral("/CHROMALYNE/BDD")).toString());
}

QString localPasswordFile()
{
    return value("Database/localPasswordFile", bddFolder() + QStringLiteral("/hueward.pwd"))
        .toString();
}

QString localPassword()
{
    QFile f(localPasswordFile());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll()).trimmed();
}

QString cloudProductionHost()
{
    return value("Cloud/productionHost", QStringLiteral("db.cloud.tovik.example")).toString();
}

QString cloudTestHost()
{
    return value("Cloud/testHost", QStringLiteral("127.0.0.1")).toString();
}

int cloudPort()
{
    return value("Cloud/port", 3306).toInt();
}

QString cloudDatabase()
{
    return value("Cloud/database", QStringLiteral("hueward")).toString();
}

QString cloudSslCa()
{
    return value("Cloud/sslCa", QString()).toString();
}

QString cloudSslCert()
{
    return value("Cloud/sslCert", QString()).toString();
}

QString cloudSslKey()
{
    return value("Cloud/sslKey", QString()).toString();
}

QString internetCheckUrl()
{
    return value("Internet/checkUrl", QStringLiteral("https://www.example.com/")).toString();
}

} // namespace DataSettings
