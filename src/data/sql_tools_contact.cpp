/*
 * Maintains each user's laboratories in the local contact table, either copied from the cloud
 * table societe or typed in by hand. contactIdCloud tells them apart: 0 marks a hand-entered row,
 * any other value names the cloud row it was copied from. Cloud rows are refreshed by reading
 * societe and then writing the local row, while hand-entered ones are filled from a list of texts.
 * Cases in fiche refer to both kinds, so a deletion first looks for cases that use the laboratory,
 * and renaming a hand-entered one also rewrites the name in its cases.
 */
#include "sql_tools.h"

#include <QDateTime>
#include <QDebug>
#include <QSqlRecord>

#include <optional>

// Favourite laboratories of each user (local table `contact`).

namespace {

// Every write of contactDateLastUse in these methods takes its value here, so the ordering in
// getContacts compares times of one zone and is not upset by a clock change.
QVariant nowUtc()
{
    return QDateTime::currentDateTimeUtc();
}

// The hand-entered fields, in the order of the contact field list.
struct ContactFields
{
    // value() gives an empty text for a position past the end, so a short list is accepted: with
    // three entries, city, phone, mail and address stay empty. The address comes last, after the
    // mail.
    explicit ContactFields(const QStringList& list)
        : name(list.value(0))
        , complement(list.value(1))
        , zip(list.value(2))
        , city(list.value(3))
        , phone(list.value(4))
        , mail(list.value(5))
        , address(list.value(6))
    {}
    QString name, complement, zip, city, phone, mail, address;
};

} // namespace

// Most recently used first. The query comes back before its first row, so the caller starts with
// next(); after a failed statement next() simply returns false.
QSqlQuery SQL_tools::getContacts(uint idUser)
{
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("SELECT * FROM contact WHERE IdUser = :idUser "
                             "ORDER BY contactDateLastUse DESC"));
    q.bindValue(QStringLiteral(":idUser"), idUser);
    exec(q);
    return q;
}

// There is no filter on the user, so several rows can come back when several users keep the same
// laboratory. The caller has to call next() first.
QSqlQuery SQL_tools::getContact(uint contactIdCloud)
{
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("SELECT * FROM contact WHERE contactIdCloud = :idCloud"));
    q.bindValue(QStringLiteral(":idCloud"), contactIdCloud);
    exec(q);
    return q;
}

// Unlike getContact, the query already stands on its first row. The caller tests isValid() and
// reads; another next() would skip that row.
QSqlQuery SQL_tools::getContactWithIdCloud(uint contactIdCloud)
{
    QSqlQuery q = getContact(contactIdCloud);
    q.next();
    return q;
}

// Searches by the local id, which hand-entered contacts have too. The query already stands on the
// row, and isValid() is false if there is none.
QSqlQuery SQL_tools::getContactWithIdContact(uint idContact)
{
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("SELECT * FROM contact WHERE IdContact = :idContact"));
    q.bindValue(QStringLiteral(":idContact"), idContact);
    if (exec(q))
        q.next();
    return q;
}

// An unknown id, a failed query and a contact without a name all give an empty text.
QString SQL_tools::getContactNameWithIdContact(uint idContact)
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("SELECT contactName FROM contact WHERE IdContact = :idContact"));
    q.bindValue(QStringLiteral(":idContact"), idContact);
    if (exec(q) && q.next())
        return q.value(0).toString();
    return QString();
}

// Looks in the local table first and asks the cloud only if that gives nothing, so a known
// laboratory is named without a connection. An empty local name also leads to the cloud.
QString SQL_tools::getContactNameWithIdCloud(uint contactIdCloud)
{
    PoolConnections pool(this);
    QString name;
    {
        // The inner block ends the local query before the cloud lookup starts.
        QSqlQuery q(localDb());
        q.prepare(
            QStringLiteral("SELECT contactName FROM contact WHERE contactIdCloud = :idCloud"));
        q.bindValue(QStringLiteral(":idCloud"), contactIdCloud);
        if (exec(q) && q.next())
            name = q.value(0).toString();
    }
    if (name.isEmpty())
        name = getContactNameWithIdCloudonCloud(contactIdCloud);
    return name;
}

// Returns an empty text when the cloud cannot be reached or does not know the laboratory.
QString SQL_tools::getContactNameWithIdCloudonCloud(uint idSocieteCloud)
{
    PoolConnections pool(this);
    CloudSession cloud(this);
    if (!cloud)
        return QString();
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral("SELECT nom FROM societe WHERE idSocieteCloud = :id"));
    q.bindValue(QStringLiteral(":id"), idSocieteCloud);
    if (exec(q) && q.next())
        return q.value(0).toString();
    return QString();
}

// Copies a laboratory from the cloud into the user's contacts. An earlier copy is deleted and a
// new row inserted, so adding a laboratory twice leaves one row, but its IdContact changes.
bool SQL_tools::addContactCloud(uint idUser, uint idSocieteCloud)
{
    PoolConnections pool(this);
    QVariantList lab;
    {
        CloudSession cloud(this);
        if (!cloud)
            return false;
        QSqlQuery q(cloud.db());
        q.prepare(QStringLiteral("SELECT nom, complement_nom, code_postal, ville, telephone, mail, "
                                 "adresse FROM societe WHERE idSocieteCloud = :id"));
        q.bindValue(QStringLiteral(":id"), idSocieteCloud);
        // Leaving here keeps the local table untouched: the old contact is deleted only once its
        // replacement has been read.
        if (!exec(q) || !q.next())
            return false;
        // Seven is the number of columns selected above. Their order fixes the positions used
        // below, from 0 for nom to 6 for adresse.
        for (int i = 0; i < 7; ++i)
            lab << q.value(i);
    } // the cloud connection closes here; the values are already copied

    {
        QSqlQuery del(localDb());
        del.prepare(QStringLiteral("DELETE FROM contact WHERE contactIdCloud = :idCloud "
                                   "AND IdUser = :idUser"));
        // Both ids are needed, since other users may keep the same laboratory.
        del.bindValue(QStringLiteral(":idCloud"), idSocieteCloud);
        del.bindValue(QStringLiteral(":idUser"), idUser);
        exec(del); // logged; the fresh row is inserted all the same
    }

    QSqlQuery ins(localDb());
    // Without a column list the values must follow the table's own column order, with adresse
    // after the date. A column added to contact breaks this statement and the one in
    // addContactManuel. The leading NULL leaves the id to the database.
    ins.prepare(QStringLiteral("INSERT INTO contact VALUES (NULL, :idUser, :idCloud, :nom, :cpl, "
                               ":zip, :ville, :tel, :mail, :date, :adresse)"));
    ins.bindValue(QStringLiteral(":idUser"), idUser);
    ins.bindValue(QStringLiteral(":idCloud"), idSocieteCloud);
    ins.bindValue(QStringLiteral(":nom"), lab.at(0).toString());
    ins.bindValue(QStringLiteral(":cpl"), lab.at(1).toString());
    ins.bindValue(QStringLiteral(":zip"), lab.at(2).toString());
    ins.bindValue(QStringLiteral(":ville"), lab.at(3).toString());
    ins.bindValue(QStringLiteral(":tel"), lab.at(4).toString());
    ins.bindValue(QStringLiteral(":mail"), lab.at(5).toString());
    ins.bindValue(QStringLiteral(":date"), nowUtc());
    ins.bindValue(QStringLiteral(":adresse"), lab.at(6).toString());
    return exec(ins);
}

// Refreshes one contact from the cloud and sets its last use to now. The result reports whether
// the statements ran: if the user has no such contact, the UPDATE changes nothing and still
// returns true.
bool SQL_tools::updateContact(uint idUser, uint contactIdCloud)
{
    // Hand-entered contacts have no cloud row. They count as a success so that updateAllContacts
    // carries on past them.
    if (contactIdCloud == 0) {
        qDebug() << "Try updating non-cloud contact. Ignoring.";
        return true;
    }
    PoolConnections pool(this);
    // Inside updateAllContacts the connection is already open and stays so.
    CloudSession cloud(this);
    if (!cloud)
        return false;
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral("SELECT idSocieteCloud, nom, complement_nom, code_postal, ville, "
                             "telephone, mail, adresse FROM societe WHERE idSocieteCloud = :id"));
    q.bindValue(QStringLiteral(":id"), contactIdCloud);
    if (!q.exec()) {
        logFailure(q);
        return false;
    }
    if (!q.next()) {
        // The laboratory has left the cloud: its contact stays as it was.
        qWarning().noquote() << "-> db : laboratory" << contactIdCloud << "not found on the cloud;"
                             << q.lastQuery();
        return false;
    }
    QSqlQuery up(localDb());
    up.prepare(QStringLiteral("UPDATE contact SET contactName = :nom, contactCplName = :cpl, "
                              "contactZip = :zip, contactCity = :ville, contactPhone = :tel, "
                              "email = :mail, adresse = :adresse, contactDateLastUse = :date "
                              "WHERE IdUser = :idUser AND contactIdCloud = :idCloud"));
    up.bindValue(QStringLiteral(":nom"), q.value(QStringLiteral("nom")).toString());
    up.bindValue(QStringLiteral(":cpl"), q.value(QStringLiteral("complement_nom")).toString());
    up.bindValue(QStringLiteral(":zip"), q.value(QStringLiteral("code_postal")).toString());
    up.bindValue(QStringLiteral(":ville"), q.value(QStringLiteral("ville")).toString());
    up.bindValue(QStringLiteral(":tel"), q.value(QStringLiteral("telephone")).toString());
    up.bindValue(QStringLiteral(":mail"), q.value(QStringLiteral("mail")).toString());
    up.bindValue(QStringLiteral(":adresse"), q.value(QStringLiteral("adresse")).toString());
    up.bindValue(QStringLiteral(":date"), nowUtc());
    up.bindValue(QStringLiteral(":idUser"), idUser);
    up.bindValue(QStringLiteral(":idCloud"), contactIdCloud);
    return exec(up);
}

// Refreshes the user's contacts one by one and stops at the first failure. With ids 0, 12 and 15,
// the 0 needs no connection and 12 opens it; if 12 fails, 15 is not tried.
bool SQL_tools::updateAllContacts(uint idUser)
{
    PoolConnections pool(this);
    // The ids are gathered first and the query released, because updateContact writes to the table
    // being read.
    QList<uint> ids;
    {
        QSqlQuery q(localDb());
        q.prepare(QStringLiteral("SELECT contactIdCloud FROM contact WHERE IdUser = :idUser"));
        q.bindValue(QStringLiteral(":idUser"), idUser);
        if (!exec(q))
            return false;
        while (q.next())
            ids << q.value(0).toUInt();
    }
    // One cloud connection for the whole refresh, opened at the first cloud contact (a list
    // of hand-entered contacts needs none) and closed when the refresh ends.
    std::optional<CloudSession> cloud;
    bool result = true;
    for (int i = 0; i < ids.size() && result; ++i) {
        // The optional stays empty until the first non-zero id and is filled only once.
        if (ids.at(i) != 0 && !cloud) {
            cloud.emplace(this);
            if (!*cloud)
                return false;
        }
        result = updateContact(idUser, ids.at(i));
    }
    return result;
}

// The cloud id is written as 0, which marks the row as hand-entered. Duplicates are not looked
// for: the same laboratory entered twice gives two rows.
bool SQL_tools::addContactManuel(uint idUser, QStringList contact)
{
    PoolConnections pool(this);
    const ContactFields f(contact);
    QSqlQuery ins(localDb());
    ins.prepare(QStringLiteral("INSERT INTO contact VALUES (NULL, :idUser, 0, :nom, :cpl, :zip, "
                               ":ville, :tel, :mail, :date, :adresse)"));
    ins.bindValue(QStringLiteral(":idUser"), idUser);
    ins.bindValue(QStringLiteral(":nom"), f.name);
    ins.bindValue(QStringLiteral(":cpl"), f.complement);
    ins.bindValue(QStringLiteral(":zip"), f.zip);
    ins.bindValue(QStringLiteral(":ville"), f.city);
    ins.bindValue(QStringLiteral(":tel"), f.phone);
    ins.bindValue(QStringLiteral(":mail"), f.mail);
    ins.bindValue(QStringLiteral(":date"), nowUtc());
    ins.bindValue(QStringLiteral(":adresse"), f.address);
    return exec(ins);
}

// Saves the edited fields, then carries the new name into the cases that name this contact. The
// cases are left alone if the first statement fails.
bool SQL_tools::updateContactManuel(uint idContact, QStringList contact)
{
    PoolConnections pool(this);
    const ContactFields f(contact);
    {
        QSqlQuery up(localDb());
        // The condition on contactIdCloud keeps a laboratory copied from the cloud from being
        // overwritten with hand-entered values.
        up.prepare(QStringLiteral("UPDATE contact SET contactName = :nom, contactCplName = :cpl, "
                                  "contactZip = :zip, contactCity = :ville, contactPhone = :tel, "
                                  "email = :mail, adresse = :adresse, contactDateLastUse = :date "
                                  "WHERE IdContact = :idContact AND contactIdCloud = 0"));
        up.bindValue(QStringLiteral(":nom"), f.name);
        up.bindValue(QStringLiteral(":cpl"), f.complement);
        up.bindValue(QStringLiteral(":zip"), f.zip);
        up.bindValue(QStringLiteral(":ville"), f.city);
        up.bindValue(QStringLiteral(":tel"), f.phone);
        up.bindValue(QStringLiteral(":mail"), f.mail);
        up.bindValue(QStringLiteral(":adresse"), f.address);
        up.bindValue(QStringLiteral(":date"), nowUtc());
        up.bindValue(QStringLiteral(":idContact"), idContact);
        if (!exec(up))
            return false;
    }
    // Cases name a hand-entered laboratory by cloud id 0 and the contact id.
    QSqlQuery rename(localDb());
    // For contact 7 this renames the cases with idCloudUser2 = 7 and idCloudSociete2 = 0. Without
    // the second condition, cases sent to a cloud laboratory that hold the same number in
    // idCloudUser2 would be renamed too.
    rename.prepare(QStringLiteral("UPDATE fiche SET nom_societe2 = :nom "
                                  "WHERE idCloudUser2 = :idContact AND idCloudSociete2 = 0"));
    rename.bindValue(QStringLiteral(":nom"), f.name);
    rename.bindValue(QStringLiteral(":idContact"), idContact);
    return exec(rename);
}

namespace {

// The user id is part of the condition, so one user cannot remove another's contact. Matching no
// row still counts as success.
bool deleteContactRow(QSqlDatabase db, uint idContact, uint idUser)
{
    QSqlQuery del(db);
    del.prepare(
        QStringLiteral("DELETE FROM contact WHERE IdContact = :idContact AND IdUser = :idUser"));
    del.bindValue(QStringLiteral(":idContact"), idContact);
    del.bindValue(QStringLiteral(":idUser"), idUser);
    return SQL_tools::exec(del);
}

} // namespace

// The result reads the other way round from what one expects: true means the contact was kept
// because cases use it, false that its deletion was requested.
bool SQL_tools::deleteContactCloud(uint idContact, uint idUser, uint idSocieteCloud)
{
    PoolConnections pool(this);
    int found = 0;
    {
        // Every progress state counts, finished cases included.
        QSqlQuery q(localDb());
        q.prepare(QStringLiteral("SELECT idFiche FROM fiche WHERE idCloudSociete2 = :idCloud "
                                 "AND idUser = :idUser"));
        q.bindValue(QStringLiteral(":idCloud"), idSocieteCloud);
        q.bindValue(QStringLiteral(":idUser"), idUser);
        // If the cases cannot be read, the contact is treated as in use and kept.
        if (!exec(q))
            return true;
        while (q.next())
            ++found;
    }
    qDebug() << "Nb contacts cloud" << found;
    if (found > 0)
        return true;
    deleteContactRow(localDb(), idContact, idUser);
    return false;
}

// For hand-entered contacts: returns 0 when the contact is deleted, 1 when it is kept because
// cases use it or could not be read, and -1 when the deletion itself fails.
int SQL_tools::deleteContact(uint idContact, uint idUser)
{
    PoolConnections pool(this);
    int found = 0;
    {
        QSqlQuery q(localDb());
        // The contact id is held in idCloudUser2 and is meaningful only together with
        // idCloudSociete2 = 0, the same pair that updateContactManuel uses.
        q.prepare(QStringLiteral("SELECT idFiche FROM fiche WHERE idCloudSociete2 = 0 "
                                 "AND idUser = :idUser AND idCloudUser2 = :idContact"));
        q.bindValue(QStringLiteral(":idUser"), idUser);
        q.bindValue(QStringLiteral(":idContact"), idContact);
        if (!exec(q))
            return 1;
        while (q.next())
            ++found;
    }
    qDebug() << " nb contacts " << found;
    if (found > 0)
        return 1;
    return deleteContactRow(localDb(), idContact, idUser) ? 0 : -1;
}
