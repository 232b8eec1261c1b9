#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

// Settings of the map page and of the map web service (QSettings "Tovik" / "CHROMALYNE"), read
// each time they are used. Neither key has a value in the program: an installation gets its own.
namespace MapSettings {

// "mapService/scriptUrl": the address of the map script library the page loads.
QString scriptUrl();
// "mapService/webServiceUrl": the base address of the autocomplete and geocoding requests
// (scheme, host and optional port, no path).
QString webServiceUrl();
// "mapService/scriptKey" and "mapService/webServiceKey": the two API keys, empty by default.
// A stored value that is not a key (39 letters, digits, "-" and "_") reads as empty.
QString scriptKey();
QString webServiceKey();
bool isValidKey(const QString& key);
// "mapService/ownMarkerPictureUrl": the company's own marker picture, by default "Moi.png" of
// the software bucket on the object store's public address ("objectStore/host").
QString ownMarkerPictureUrl();
// "mapService/caCertificates": a PEM file of certificate authorities trusted in addition to the
// system's for the web-service requests (a private deployment, the tests). Empty by default.
QList<QSslCertificate> extraCaCertificates();

} // namespace MapSettings
