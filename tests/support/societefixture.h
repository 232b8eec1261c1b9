/*
 * Inserts ready-made company and user rows into the local and cloud databases of a DbFixture, so
 * that a test states only the values it cares about. The two company seeds start from a set of
 * defaults, lay the caller's overrides over them and return the result of the fixture's insert. A
 * cloud user refers to its company by id, so the company is seeded first. The dates are constants,
 * which keeps them the same from run to run.
 */
#pragma once

// Seeds for the company tests: a local company row, cloud company and user rows. Header only:
// it is used by the tests of the data area, which link the database fixture and the data library.

#include <companysecret.h>
#include <dbfixture.h>
#include <sql_tools.h>

#include <QDateTime>
#include <QStringList>
#include <QVariantMap>

namespace SocieteFixture {

// A local company row with every column set; `overrides` replaces any of them. The password
// is stored in its protected form, as the program writes it.
inline uint seedLocalCompany(DbFixture& fx, const QString& login, const QString& password,
                             const QVariantMap& overrides = {})
{
    // Protection comes before the insert: when it fails, the function returns 0 and no row is
    // written.
    QString stored;
    if (!CompanySecret::protect(password, &stored))
        return 0;
    QVariantMap row{
        {"nom", "Cabinet Lumière"},
        {"complement_nom", "SELARL"},
        {"adresse", "3 rue des Lilas"},
        {"code_postal", "75011"},
        {"ville", "Paris"},
        {"date", QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7))},
        {"nb_util", 2},
        {"telephone", "0102030405"},
        {"idCloud", 0},
        {"mot_de_passe", stored},
        {"derniere_modification", QDateTime(QDate(2022, 8, 9), QTime(10, 11, 12))},
        {"login", login},
        {"type", SQL_tools::companyType(login)},
        {"marketURL", "https://cabinet.example.test"},
        {"data_varChar1", "contact@cabinet.example.test"},
        {"description", "Cabinet dentaire"},
        {"rawAdresseData", "3 Rue des Lilas, 75011 Paris, France"},
        {"pays", "France"},
        {"lat", 48856613},
        {"lon", 2352222},
        {"idPlace", "place-42"},
        {"version", 1.201},
    };
    // Overrides are applied last and as they stand. A "mot_de_passe" given here is stored without
    // being protected, and a "login" given here leaves "type" computed from the login argument. A
    // key outside the defaults adds a column to the insert.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        row[it.key()] = it.value();
    return fx.insertLocal("societe", row);
}

// Some columns are spelt differently from the local table: "marketUrl" and "date_inscription"
// here, "marketURL" and "date" there. Map keys are case-sensitive, so an override in the local
// spelling would add an entry instead of replacing the default.
inline uint seedCloudCompany(DbFixture& fx, const QString& login, const QVariantMap& overrides = {})
{
    QVariantMap row{
        {"nom", "Laboratoire Azur"},
        {"complement_nom", "SARL"},
        {"adresse", "12 avenue du Port"},
        {"code_postal", "13002"},
        {"ville", "Marseille"},
        {"date_inscription", QDateTime(QDate(2019, 1, 2), QTime(3, 4, 5))},
        {"nb_util", 7},
        {"telephone", "0491000000"},
        {"derniere_connection", QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0))},
        {"derniere_modification", QDateTime(QDate(2023, 6, 7), QTime(8, 9, 10))},
        {"login", login},
        {"type", SQL_tools::companyType(login)},
        {"marketUrl", "https://azur.example.test"},
        {"mail", "commandes@azur.example.test"},
        {"description", "Céramique et zircone"},
        {"rawAdresseData", "12 Avenue du Port, 13002 Marseille, France"},
        {"pays", "France"},
        {"lat", 43296482},
        {"lon", -5369780},
        {"idPlace", "place-azur"},
        {"version", 1.201},
    };
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        row[it.key()] = it.value();
    return fx.insertCloud("societe", row);
}

// The mail is built from the first name in lower case, so two users with the same first name get
// the same one.
inline uint seedCloudUser(DbFixture& fx, uint idSocieteCloud, const QString& nom, const QString& prenom,
                          int mailType = 1)
{
    return fx.insertCloud("utilisateur", {{"nom", nom},
                                          {"prenom", prenom},
                                          {"date_inscription", QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9))},
                                          {"telephone", "Prothésiste"},
                                          {"idSocieteCloud", idSocieteCloud},
                                          {"derniere_connection", QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6))},
                                          {"derniere_modification", QDateTime(QDate(2023, 9, 10), QTime(11, 12, 13))},
                                          {"mail", prenom.toLower() + "@azur.example.test"},
                                          {"mailServer", "smtp.azur.example.test"},
                                          {"mailType", mailType}});
}

} // namespace SocieteFixture
