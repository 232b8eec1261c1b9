#pragma once

#include <QString>

// Settings of the data-access layer (QSettings "Tovik" / "CHROMALYNE"), with their defaults.
// Read when SQL_tools is constructed, except the internet-check page, read at every check.
namespace DataSettings {

// "Database/localPort": port of the program's own database server (several installations
// or test servers on one machine each take their own).
constexpr int DEFAULT_LOCAL_PORT = 30569;
int localPort();

// "Database/folder": the folder of the database server tree, default the Documents
// folder's "CHROMALYNE/BDD".
QString bddFolder();

// "Database/localPasswordFile": the file (mode 0600) that holds the password of the local
// user "Hueward", written by the server's first start; default "hueward.pwd" in bddFolder().
QString localPasswordFile();
// The password read from that file (trimmed); empty when it cannot be read.
QString localPassword();

// "Cloud/productionHost" and "Cloud/testHost": the cloud database server of the production
// environment and of every other environment; "Cloud/port" (3306), "Cloud/database"
// ("hueward"); "Cloud/sslCa", "Cloud/sslCert", "Cloud/sslKey": TLS files, none by default.
QString cloudProductionHost();
QString cloudTestHost();
int cloudPort();
QString cloudDatabase();
QString cloudSslCa();
QString cloudSslCert();
QString cloudSslKey();

// "Internet/checkUrl": the page whose answer tells that the internet is reachable.
QString internetCheckUrl();

} // namespace DataSettings
