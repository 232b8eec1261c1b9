#pragma once

#include "dbfixture.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

// Seed helpers for the contact and lab look-up tests (header only: they need the database
// fixture, which lower areas do not link).
namespace LabFixture {

// A cloud company row: a laboratory with an address by default; `row` overrides or adds
// columns. Every company needs its own login.
inline uint addCloudCompany(DbFixture& fx, const QString& login, const QVariantMap& row = {})
{
    QVariantMap r{{"login", login},
                  {"nom", "Labo " + login},
                  {"complement_nom", "Cpl " + login},
                  {"adresse", "1 rue " + login},
                  {"code_postal", "75001"},
                  {"ville", "Paris"},
                  {"telephone", "0102030405"},
                  {"mail", login + "@labs.test"},
                  {"type", "1"},
                  {"rawAdresseData", "1 rue " + login + ", Paris"},
                  {"date_inscription", QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC)},
                  {"lat", 0},
                  {"lon", 0},
                  {"rank", 0}};
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        r[it.key()] = it.value();
    return fx.insertCloud("societe", r);
}

// A local case of `idUser` aimed at a target: a cloud laboratory (idCloudSociete2 > 0) or a
// hand-entered contact (idCloudSociete2 0, the contact id in idCloudUser2).
inline uint addLocalCase(DbFixture& fx, uint idUser, uint idCloudSociete2, uint idCloudUser2,
                         const QVariantMap& row = {})
{
    QVariantMap r{{"idUser", idUser},
                  {"idCloudSociete2", idCloudSociete2},
                  {"idCloudUser2", idCloudUser2},
                  {"nom_societe2", "Ancien nom"},
                  {"nom", "Patient"},
                  {"avancement", 0},
                  {"date_creation", QDateTime::currentDateTimeUtc()},
                  {"date_modif", QDateTime::currentDateTimeUtc()}};
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        r[it.key()] = it.value();
    return fx.insertLocal("fiche", r);
}

// A local contact row (cloud contact when contactIdCloud > 0).
inline uint addLocalContact(DbFixture& fx, uint idUser, uint contactIdCloud, const QString& name,
                            const QDateTime& lastUse = QDateTime::currentDateTimeUtc())
{
    return fx.insertLocal("contact", {{"IdUser", idUser},
                                      {"contactIdCloud", contactIdCloud},
                                      {"contactName", name},
                                      {"email", name + "@contact.test"},
                                      {"contactDateLastUse", lastUse}});
}

} // namespace LabFixture
