#pragma once

#include <QString>

// Protection at rest of the company's cloud password (local column societe.mot_de_passe).
//
// The value is encrypted with AES-256-GCM under a key of this installation: 32 random bytes,
// written in hexadecimal on first use to a file of mode 0600 beside the local database
// password file (setting "Database/companyKeyFile", default "societe.key" in the folder of
// "Database/localPasswordFile"). The key lives with the database it protects, so a copy of
// the table alone (an export, a stray dump) does not give the password away.
//
// Stored form: "gcm1:" + base64(nonce (12 bytes) | cipher text | tag (16 bytes)). An empty
// password is stored empty. A value without the "gcm1:" mark is a row written before the
// protection and is read as it is.
namespace CompanySecret {

// The key file in use.
QString keyFile();

// The stored form of `password`; false (and `stored` untouched) when the key cannot be
// created or read: the caller must then not write the password at all.
bool protect(const QString& password, QString* stored);

// The password from its stored form; false when the value is damaged or the key is missing
// or wrong.
bool reveal(const QString& stored, QString* password);

} // namespace CompanySecret
