/*
 * Reads the map's addresses, keys and certificates through one helper, value(), which opens the
 * settings store anew for each call, so a changed entry takes effect at the next read without a
 * restart. Missing entries fall back to a public default or to an empty result, which callers must
 * be ready for.
 */
#include "mapsettings.h"

#include <QRegularExpression>
#include <QSettings>

namespace {
QString value(const char* key, const QString& fallback = QString())
{
    QSettings settings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
    return settings.value(QLatin1String(key), fallback).toString();
}
} // namespace

namespace MapSettings {

QString scriptUrl()
{
    return value("mapService/scriptUrl", QStringLiteral("https://maps.googleapis.com/maps/api/js"));
}

QString webServiceUrl()
{
    return value("mapService/webServiceUrl", QStringLiteral("https://maps.googleapis.com"));
}

bool isValidKey(const QString& key)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{39}$"));
    return re.match(key).hasMatch();
}

QString scriptKey()
{
    const QString key = value("mapService/scriptKey");
    return isValidKey(key) ? key : QString();
}

QString webServiceKey()
{
    const QString key = value("mapService/webServiceKey");
    return isValidKey(key) ? key : QString();
}

QString ownMarkerPictureUrl()
{
    // The host only shapes the default: a stored ownMarkerPictureUrl is returned as it is,
    // whatever objectStore/host holds.
    const QString host = value("objectStore/host", QStringLiteral("storage.googleapis.com"));
    return value("mapService/ownMarkerPictureUrl",
                 QStringLiteral("https://%1/download_software/Moi.png").arg(host));
}

QList<QSslCertificate> extraCaCertificates()
{
    const QString path = value("mapService/caCertificates");
    if (path.isEmpty())
        return {};
    return QSslCertificate::fromPath(path, QSsl::Pem);
}

} // namespace MapSettings
