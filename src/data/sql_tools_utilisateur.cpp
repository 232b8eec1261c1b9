// Users of the company: the local table `utilisateur`, the users' rows of the cloud table,
// and the mail password kept in the credential store.

#include "sql_tools.h"

#include "credentialstore.h"
#include "poolconnection.h"

#include <compression.h>

#include <QDebug>
#include <QSqlError>

#include <limits>

namespace {

// The cloud company of the stored login: every cloud statement about a user is scoped to it.
const QString kLoginCompany =
    QStringLiteral("(SELECT s.idSocieteCloud FROM societe s WHERE s.login = :login)");

// A password is a few dozen bytes; anything announcing more is not one.
constexpr quint32 kLegacyPasswordMax = 64 * 1024;

} // namespace

// Picks the store set in `m_credentialStore`, or the system one when that pointer is null. The
// methods below dereference the result straight away, so whatever is returned here must never be
// null.
CredentialStore* SQL_tools::credentialStore() const
{
    return m_credentialStore ? m_credentialStore : CredentialStore::system();
}

// The executed query is handed over as it is, placed before its first row, so the caller must call
// `next()` before reading. Columns are likely to be read by position, so their order is part of
// the contract. Oldest users come first, and the id settles equal dates, which keeps the order the
// same from one call to the next. After a failed statement `next()` simply yields false.
QSqlQuery SQL_tools::selectUserForLogin()
{
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("SELECT nom, prenom, date, idUtilisateur, telephone FROM utilisateur "
                             "ORDER BY date ASC, idUtilisateur ASC"));
    exec(q);
    return q;
}

// Returns the query before its first row, as `selectUserForLogin` does; no row means that the id
// is unknown or that the statement failed.
QSqlQuery SQL_tools::selectUser(uint idUtilisateur)
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("SELECT * FROM utilisateur WHERE idUtilisateur = :id"));
    q.bindValue(QStringLiteral(":id"), idUtilisateur);
    exec(q);
    return q;
}

// The result has three entries in every case, nom, prenom and telephone, so callers may index 0 to
// 2 without checking the size. No cloud session, a failed statement and an unknown id all give
// three null strings and cannot be told apart here.
QStringList SQL_tools::selectUserCloud(uint idUtilisateurCloud)
{
    PoolConnections pool(this);
    QStringList result{QString(), QString(), QString()};
    CloudSession cloud(this);
    if (!cloud)
        return result;
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral("SELECT nom, prenom, telephone FROM utilisateur "
                             "WHERE idUtilisateurCloud = :id"));
    q.bindValue(QStringLiteral(":id"), idUtilisateurCloud);
    if (exec(q) && q.next()) {
        result[0] = q.value(QStringLiteral("nom")).toString();
        result[1] = q.value(QStringLiteral("prenom")).toString();
        result[2] = q.value(QStringLiteral("telephone")).toString();
    }
    return result;
}

// Unlike `selectUserCloud`, the size of the list carries the outcome: an empty list means the
// cloud could not be asked, two null strings mean it answered that no such user exists, and
// otherwise the list holds nom then prenom. Check the size before indexing.
QStringList SQL_tools::selectNomUsercloud(uint idUtilisateurCloud)
{
    PoolConnections pool(this);
    CloudSession cloud(this);
    if (!cloud)
        return {};
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral("SELECT nom, prenom FROM utilisateur WHERE idUtilisateurCloud = :id"));
    q.bindValue(QStringLiteral(":id"), idUtilisateurCloud);
    if (!exec(q))
        return {};
    if (!q.next())
        return {QString(), QString()};
    return {q.value(0).toString(), q.value(1).toString()};
}

// Runs `q.exec()` directly instead of the class's own `exec(q)`. Since a failure also gives 0, a
// zero is not proof that the table is empty.
uint SQL_tools::nbUser()
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("SELECT COUNT(idUtilisateur) FROM utilisateur"));
    // Asked often (before every addition); a failure just reads as no user.
    if (!q.exec() || !q.next())
        return 0;
    return q.value(0).toUInt();
}

// Chooses the id itself, inserts the row, then clears any password stored under that id. `values`
// holds nom, prenom and telephone in that order; `value(i)` turns a missing entry into a null
// string instead of reading past the end. Failing to clear the store is only logged, because the
// user row already exists by then.
bool SQL_tools::addUser(const QStringList& values, uint idSociete)
{
    PoolConnections pool(this);
    // The next id lies above every id that rows still carry (cases and contacts of deleted
    // users stay behind) and above the table's counter, which never goes back: nobody
    // inherits a deleted user's records, favourite labs or stored password.
    qulonglong highest = 0;
    {
        QSqlQuery q(localDb());
        // Each `COALESCE` matters: `MAX` over an empty table is NULL, and one NULL argument makes
        // `GREATEST` return NULL. The counter holds the next id, hence the `- 1`. With maxima of 9
        // in `utilisateur`, 12 in `fiche`, 4 in `contact` and a counter of 11, the candidates are
        // 9, 12, 4 and 10, so the new id is 13. With no rows and a counter of 1 all four are 0 and
        // the first user gets id 1.
        q.prepare(QStringLiteral(
            "SELECT GREATEST("
            "COALESCE((SELECT MAX(idUtilisateur) FROM utilisateur), 0),"
            " COALESCE((SELECT MAX(idUser) FROM fiche), 0),"
            " COALESCE((SELECT MAX(IdUser) FROM contact), 0),"
            " COALESCE((SELECT AUTO_INCREMENT FROM information_schema.TABLES"
            " WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'utilisateur'), 1) - 1)"));
        // Without the highest id the rule cannot be kept: no user is created.
        if (!exec(q) || !q.next())
            return false;
        highest = q.value(0).toULongLong();
    }
    // The sum on `qulonglong` cannot overflow here, but the cast to `uint` would: 4294967295 + 1
    // would become id 0. The last id that can be given out is therefore 4294967295, reached when
    // `highest` is 4294967294.
    if (highest >= std::numeric_limits<quint32>::max()) {
        qWarning() << "-> db : no user id left above" << highest;
        return false;
    }
    const uint id = uint(highest + 1);

    // Taken once in UTC, so the creation date and `derniere_modification` of a new row are
    // identical; the single `:date` binding fills both placeholders.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QSqlQuery ins(localDb());
    ins.prepare(QStringLiteral("INSERT INTO utilisateur (idUtilisateur, nom, prenom, telephone, "
                               "idSociete, date, derniere_modification) VALUES (:id, :nom, "
                               ":prenom, :telephone, :idSociete, :date, :date)"));
    ins.bindValue(QStringLiteral(":id"), id);
    ins.bindValue(QStringLiteral(":nom"), values.value(0));
    ins.bindValue(QStringLiteral(":prenom"), values.value(1));
    ins.bindValue(QStringLiteral(":telephone"), values.value(2));
    ins.bindValue(QStringLiteral(":idSociete"), idSociete);
    ins.bindValue(QStringLiteral(":date"), now);
    if (!exec(ins))
        return false;
    // An entry under this id can only come from another database (a restored one): a new
    // user has no mail account.
    if (!credentialStore()->remove(CredentialStore::mailPasswordKey(id)))
        qWarning() << "-> db : the credential store could not be cleared for new user" << id;
    return true;
}

// Refuses while the cloud still holds cases of the user, and otherwise works from the cloud
// towards the local row. The local user row is deleted after the cloud steps, so when one of those
// fails the user is still listed with his cloud id and the deletion can be asked for again. An
// `idUtilisateurCloud` of 0 means never registered and skips every cloud statement, although a
// cloud session is still required.
bool SQL_tools::deleteUser(uint idUtilisateur, uint idUtilisateurCloud)
{
    PoolConnections pool(this);
    const uint u = idUtilisateur;
    const uint c = idUtilisateurCloud;
    CloudSession cloud(this);
    if (!cloud)
        return false;

    // `idCloudUser2` names a cloud user only for a cloud laboratory (`idCloudSociete2` > 0);
    // for a hand-entered one it holds a local contact id.
    if (c != 0) {
        // This check has to stay ahead of every DELETE, since it is what turns the request down
        // with nothing changed. Example for `c` = 5: a case with `idCloudUser2` = 5 and
        // `idCloudSociete2` = 3 blocks the deletion, while one with `idCloudUser2` = 5 and
        // `idCloudSociete2` = 0 refers to local contact 5 and does not count.
        QSqlQuery count(cloud.db());
        count.prepare(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idCloudUser1 = :c "
                                     "OR (idCloudUser2 = :c AND idCloudSociete2 > 0)"));
        count.bindValue(QStringLiteral(":c"), c);
        if (!exec(count) || !count.next())
            return false;
        if (count.value(0).toUInt() > 0) {
            qDebug() << "-> db : user" << u << "still has" << count.value(0).toUInt()
                     << "cases on the cloud: not deleted";
            return false;
        }

        QSqlQuery cloudCases(cloud.db());
        // The company subquery is pasted in twice, once for each side of a case, so `:login`
        // occurs twice in the statement and one `bindValue` serves both. Each side is tied to its
        // own company column: being named on a case is not enough, the matching company must be
        // that of the login.
        cloudCases.prepare(QStringLiteral("DELETE FROM fiche WHERE "
                                          "(idCloudUser1 = :c AND idCloudSociete = ")
                           + kLoginCompany
                           + QStringLiteral(") OR (idCloudUser2 = :c AND idCloudSociete2 > 0 "
                                            "AND idCloudSociete2 = ")
                           + kLoginCompany + QStringLiteral(")"));
        cloudCases.bindValue(QStringLiteral(":c"), c);
        cloudCases.bindValue(QStringLiteral(":login"), getId());
        if (!exec(cloudCases))
            return false;

        QSqlQuery localCases(localDb());
        // Local copies are matched by cloud id, as on the cloud. The last condition adds the cases
        // that never got a cloud id (`idCloudFiche` = 0), which can only be recognised by the
        // local user id.
        localCases.prepare(QStringLiteral("DELETE FROM fiche WHERE idCloudUser1 = :c"
                                          " OR (idCloudUser2 = :c AND idCloudSociete2 > 0)"
                                          " OR (idUser = :u AND idCloudFiche = 0)"));
        localCases.bindValue(QStringLiteral(":c"), c);
        localCases.bindValue(QStringLiteral(":u"), u);
        if (!exec(localCases))
            return false;

        // Only this company's user row: the local cloud id is no proof of ownership.
        QSqlQuery cloudUser(cloud.db());
        cloudUser.prepare(QStringLiteral("DELETE FROM utilisateur WHERE idUtilisateurCloud = :c "
                                         "AND idSocieteCloud = ")
                          + kLoginCompany);
        cloudUser.bindValue(QStringLiteral(":c"), c);
        cloudUser.bindValue(QStringLiteral(":login"), getId());
        if (!exec(cloudUser))
            return false;
    } else {
        // Not registered: nothing of his is on the cloud (counting `idCloudUser2` = 0 would
        // count every untaken order there).
        QSqlQuery localCases(localDb());
        // Only cases that were never sent are removed; a case with a cloud id stays, even if its
        // `idUser` is this user.
        localCases.prepare(
            QStringLiteral("DELETE FROM fiche WHERE idUser = :u AND idCloudFiche = 0"));
        localCases.bindValue(QStringLiteral(":u"), u);
        if (!exec(localCases))
            return false;
    }

    QSqlQuery user(localDb());
    user.prepare(QStringLiteral("DELETE FROM utilisateur WHERE idUtilisateur = :u"));
    user.bindValue(QStringLiteral(":u"), u);
    // The stored password is touched only once the row is gone, so a failed DELETE leaves a user
    // whose mail account still works. A failure in the store is logged and does not change the
    // result.
    const bool userDeleted = exec(user);
    if (userDeleted && !credentialStore()->remove(CredentialStore::mailPasswordKey(u)))
        qWarning() << "-> db : the mail password of deleted user" << u
                   << "could not be removed from the credential store";
    if (c == 0 || !userDeleted)
        return userDeleted;

    // Reached only after the user row has been deleted, so a refused or failed deletion never
    // costs the user his contacts. From here the return value reports this last statement: false
    // can also mean that the user is gone but his contacts are not.
    QSqlQuery contacts(localDb());
    contacts.prepare(QStringLiteral("DELETE FROM contact WHERE IdUser = :u"));
    contacts.bindValue(QStringLiteral(":u"), u);
    return exec(contacts);
}

// Builds the printed name as title, prenom, nom, leaving out empty parts together with their
// space. The title is read from the `telephone` column. For example "Dr", "" and "Martin" give "Dr
// Martin". Without a cloud session or a matching row the result is empty.
QString SQL_tools::getUserNameForPrinter(uint idUtilisateurCloud)
{
    PoolConnections pool(this);
    CloudSession cloud(this);
    if (!cloud)
        return QString();
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral("SELECT telephone, prenom, nom FROM utilisateur "
                             "WHERE idUtilisateurCloud = :id"));
    q.bindValue(QStringLiteral(":id"), idUtilisateurCloud);
    QString name;
    if (exec(q) && q.next()) {
        const QString title = q.value(0).toString();
        const QString prenom = q.value(1).toString();
        const QString nom = q.value(2).toString();
        if (!title.isEmpty())
            name += title + QLatin1Char(' ');
        if (!prenom.isEmpty())
            name += prenom + QLatin1Char(' ');
        if (!nom.isEmpty())
            name += nom;
    }
    return name;
}

// Copies the local user to the cloud, reads back the id given there and stores it in the local
// `idCloud`. Returns that id, or 0 when the registration did not go through; 0 is also how
// `deleteUser` recognises a user who is not registered. Each call inserts a new cloud row, so it
// is meant for users without a cloud id.
uint SQL_tools::sendUserToCloud(uint idUtilisateur, uint idSocieteCloud)
{
    Q_UNUSED(idSocieteCloud) // the company always comes from the stored login
    PoolConnections pool(this);
    QString nom, prenom, telephone;
    QDateTime date;
    {
        QSqlQuery q(localDb());
        q.prepare(QStringLiteral("SELECT * FROM utilisateur WHERE idUtilisateur = :id"));
        q.bindValue(QStringLiteral(":id"), idUtilisateur);
        if (exec(q) && q.next()) {
            nom = q.value(QStringLiteral("nom")).toString();
            prenom = q.value(QStringLiteral("prenom")).toString();
            telephone = q.value(QStringLiteral("telephone")).toString();
            date = q.value(QStringLiteral("date")).toDateTime();
        }
    }

    uint idCloud = 0;
    {
        CloudSession cloud(this);
        if (!cloud)
            return 0;
        QSqlQuery ins(cloud.db());
        // `INSERT ... SELECT` takes the company id from the `societe` row of the login. If the
        // login matches no company, the SELECT is empty and the statement succeeds without
        // inserting anything, which is why success of `exec` alone is not enough and the number of
        // affected rows is tested below. The local creation date becomes `date_inscription`, while
        // the other two dates come from the server's clock.
        ins.prepare(QStringLiteral(
            "INSERT INTO utilisateur (nom, prenom, telephone, date_inscription, idSocieteCloud,"
            " derniere_connection, derniere_modification)"
            " SELECT :nom, :prenom, :telephone, :date, s.idSocieteCloud, NOW(), NOW()"
            " FROM societe s WHERE s.login = :login"));
        ins.bindValue(QStringLiteral(":nom"), nom);
        ins.bindValue(QStringLiteral(":prenom"), prenom);
        ins.bindValue(QStringLiteral(":telephone"), telephone);
        ins.bindValue(QStringLiteral(":date"), date);
        ins.bindValue(QStringLiteral(":login"), getId());
        // LAST_INSERT_ID() is read only after a row went in: after a failed insert it would
        // still give the id of an earlier insert on this connection, another user's.
        if (!exec(ins))
            return 0;
        if (ins.numRowsAffected() != 1) {
            qWarning() << "-> db : the company of the login is not on the cloud; user"
                       << idUtilisateur << "not registered";
            return 0;
        }
        // The value belongs to the connection, so this must run on the same `cloud.db()` as the
        // insert, within the same session and with no other insert in between.
        QSqlQuery last(cloud.db());
        last.prepare(QStringLiteral("SELECT LAST_INSERT_ID()"));
        if (!exec(last) || !last.next())
            return 0;
        idCloud = last.value(0).toUInt();
    }

    QSqlQuery up(localDb());
    up.prepare(
        QStringLiteral("UPDATE utilisateur SET idCloud = :idCloud WHERE idUtilisateur = :id"));
    up.bindValue(QStringLiteral(":idCloud"), idCloud);
    up.bindValue(QStringLiteral(":id"), idUtilisateur);
    exec(up); // logged; the cloud id is still handed back
    return idCloud;
}

// `values` is read by fixed position: 0 nom, 1 prenom, 2 telephone, 5 mail, 6 mail server, 7 mail
// type; entries 3 and 4 are not sent. Missing entries become null strings, and a mail type that is
// missing or not a number becomes 0. The result tells whether the statement ran, not whether a row
// matched: an id of another company changes nothing and still gives true.
bool SQL_tools::synchroniseUserToCloud(QStringList values, QDateTime date, uint idUtilisateurCloud)
{
    PoolConnections pool(this);
    CloudSession cloud(this, true);
    if (!cloud)
        return false;
    // The row must already belong to the company of the login (the user's registration on the
    // cloud wrote that company into it): a local cloud id never rewrites another company's user.
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral(
                  "UPDATE utilisateur SET nom = :nom, prenom = :prenom, telephone = :telephone,"
                  " mail = :mail, mailServer = :mailServer, mailType = :mailType,"
                  " date_inscription = :date, derniere_connection = NOW()"
                  " WHERE idUtilisateurCloud = :id AND idSocieteCloud = ")
              + kLoginCompany);
    q.bindValue(QStringLiteral(":nom"), values.value(0));
    q.bindValue(QStringLiteral(":prenom"), values.value(1));
    q.bindValue(QStringLiteral(":telephone"), values.value(2));
    q.bindValue(QStringLiteral(":mail"), values.value(5));
    q.bindValue(QStringLiteral(":mailServer"), values.value(6));
    q.bindValue(QStringLiteral(":mailType"), values.value(7).toInt());
    q.bindValue(QStringLiteral(":date"), date);
    q.bindValue(QStringLiteral(":id"), idUtilisateurCloud);
    q.bindValue(QStringLiteral(":login"), getId());
    return exec(q);
}

// Uses the same first three positions of `values` as `addUser`. It renews `derniere_modification`,
// which the mail, teintier and shade updates below leave alone. An unknown id changes nothing and
// still returns true.
bool SQL_tools::updateUserLocal(const QStringList& values, uint idUtilisateur)
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("UPDATE utilisateur SET nom = :nom, prenom = :prenom, "
                             "telephone = :telephone, derniere_modification = NOW() "
                             "WHERE idUtilisateur = :id"));
    q.bindValue(QStringLiteral(":nom"), values.value(0));
    q.bindValue(QStringLiteral(":prenom"), values.value(1));
    q.bindValue(QStringLiteral(":telephone"), values.value(2));
    q.bindValue(QStringLiteral(":id"), idUtilisateur);
    return exec(q);
}

// The two stores can end up in different states, and the two outputs tell them apart: false with a
// `secretStatus` other than Ok means nothing was written to the row, while false with Ok means the
// new password is in the credential store but the UPDATE failed. `secretStatus` may be null.
bool SQL_tools::updateUtilisateurMailData(QString mail, QString password, QString server,
                                          int mailType, uint idUtilisateur,
                                          CredentialStore::Status* secretStatus)
{
    PoolConnections pool(this);
    // The row is written only once the password is safe: otherwise the account would look
    // stored while its password is lost.
    const CredentialStore::Status stored =
        credentialStore()->write(CredentialStore::mailPasswordKey(idUtilisateur), password);
    if (secretStatus)
        *secretStatus = stored;
    if (stored != CredentialStore::Status::Ok) {
        qWarning() << "-> db : the mail password of user" << idUtilisateur
                   << "could not be stored in the credential store";
        return false;
    }
    QSqlQuery q(localDb());
    // Setting `mailMdp` to NULL drops the old copy of the password, now that the credential store
    // holds the current one. Otherwise `userMailPassword` could fall back to the outdated value
    // whenever the store gives no answer.
    q.prepare(QStringLiteral("UPDATE utilisateur SET mail = :mail, mailServer = :server, "
                             "mailType = :type, mailMdp = NULL WHERE idUtilisateur = :id"));
    q.bindValue(QStringLiteral(":mail"), mail);
    q.bindValue(QStringLiteral(":server"), server);
    q.bindValue(QStringLiteral(":type"), mailType);
    q.bindValue(QStringLiteral(":id"), idUtilisateur);
    return exec(q);
}

// Both halves are attempted whatever the first one gives, so a database error does not keep the
// password in the store. True means both succeeded; `secretStatus` reports on the store alone.
bool SQL_tools::deleteUserMailDate(uint idUtilisateur, CredentialStore::Status* secretStatus)
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    // `mailMdp` has to be cleared along with the store entry: if it stayed, the next
    // `userMailPassword` would find no entry, decode the column and write the deleted password
    // back into the store.
    q.prepare(QStringLiteral("UPDATE utilisateur SET mail = '', mailServer = '', mailMdp = NULL, "
                             "mailType = 0 WHERE idUtilisateur = :id"));
    q.bindValue(QStringLiteral(":id"), idUtilisateur);
    const bool cleared = exec(q);
    const bool removed =
        credentialStore()->remove(CredentialStore::mailPasswordKey(idUtilisateur), secretStatus);
    if (!removed)
        qWarning() << "-> db : the mail password of user" << idUtilisateur
                   << "could not be removed from the credential store";
    return cleared && removed;
}

// True means the statement ran; it does not show that a row has this id.
bool SQL_tools::updateUserTeintier(uint idUtilisateur, QString teintier)
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(
        QStringLiteral("UPDATE utilisateur SET teintier = :teintier WHERE idUtilisateur = :id"));
    q.bindValue(QStringLiteral(":teintier"), teintier);
    q.bindValue(QStringLiteral(":id"), idUtilisateur);
    return exec(q);
}

// Only the `defShade` column changes; as with the other updates, an unknown id is not reported.
bool SQL_tools::user_ChangeDefaultShade(uint idUtilisateur, uint shade)
{
    qDebug() << "Change user prefered fiche";
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("UPDATE utilisateur SET defShade = :shade WHERE idUtilisateur = :id"));
    q.bindValue(QStringLiteral(":shade"), shade);
    q.bindValue(QStringLiteral(":id"), idUtilisateur);
    return exec(q);
}

// Has three outcomes that callers must keep apart: an empty string when there was nothing to
// decode, `nullopt` when the bytes cannot be unpacked within the bound, and otherwise the
// password.
std::optional<QString> SQL_tools::decodeLegacyMailPassword(const QByteArray& legacyMailMdp)
{
    if (legacyMailMdp.isEmpty())
        return QString();
    std::optional<QByteArray> bytes =
        Compression::uncompressBounded(legacyMailMdp, kLegacyPasswordMax);
    if (!bytes)
        return std::nullopt;
    // The text ends at the first zero byte, and whatever follows is not part of the password: the
    // bytes `a b \0 x` give "ab". Without a zero byte the whole buffer is used.
    const int zero = bytes->indexOf('\0');
    return QString::fromUtf8(zero < 0 ? *bytes : bytes->left(zero));
}

// Asks the credential store first and turns to the old column value only when the store does not
// answer Ok, so a newer password always wins over an old one. The old value is also moved into the
// store on the way, but only for the status NotFound; with any other status it is returned and
// both places stay as they are. An empty result means either that no password is stored or that it
// could not be read.
QString SQL_tools::userMailPassword(uint idUtilisateur, const QByteArray& legacyMailMdp)
{
    CredentialStore* store = credentialStore();
    const QString key = CredentialStore::mailPasswordKey(idUtilisateur);
    QString secret;
    const CredentialStore::Status status = store->read(key, &secret);
    // An entry that exists but is empty also ends here; the old column is not consulted for it.
    if (status == CredentialStore::Status::Ok)
        return secret;
    if (legacyMailMdp.isEmpty())
        return QString();

    const std::optional<QString> legacy = decodeLegacyMailPassword(legacyMailMdp);
    if (!legacy) {
        // Left in place: it goes with the next write of the mail account.
        qWarning() << "-> db : the stored mail password of user" << idUtilisateur
                   << "cannot be read";
        return QString();
    }
    // Moved into the store once; the column is cleared only when the store holds it, and
    // only if nobody wrote another value meanwhile.
    if (status == CredentialStore::Status::NotFound
        && store->write(key, *legacy) == CredentialStore::Status::Ok) {
        PoolConnections pool(this);
        QSqlQuery q(localDb());
        // Comparing `mailMdp` with the bytes that were decoded makes this a conditional clear: if
        // the column has changed since the caller read it, no row matches and the newer value
        // survives. If the statement fails, the password is in both places, which is harmless for
        // reading because the store is asked first.
        q.prepare(QStringLiteral("UPDATE utilisateur SET mailMdp = NULL "
                                 "WHERE idUtilisateur = :id AND mailMdp = :old"));
        q.bindValue(QStringLiteral(":id"), idUtilisateur);
        q.bindValue(QStringLiteral(":old"), legacyMailMdp);
        if (exec(q))
            qDebug() << "-> db : mail password of user" << idUtilisateur
                     << "moved into the credential store";
    }
    // Returned even when the move failed, so the caller can use the mail account; the column was
    // then left in place and the next call tries the move again.
    return *legacy;
}
