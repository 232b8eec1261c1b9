/*
 * Reads and writes the company row in two places, the local societe table and the cloud table of
 * the same name, and moves it between them. Methods that touch the database declare
 * PoolConnections first, except selectSociete, so their queries are destroyed before that scope
 * ends; those needing the cloud then open a CloudSession and return early, or skip the cloud part,
 * when it is not open. Statements on the cloud company row are tied to m_login, while local ones
 * use idSociete or no filter at all. sendSocieteToCloud creates or finds the cloud row and stores
 * its id locally, synchroniseSocieteToCloud updates that row later, and restoreFromCloud goes the
 * other way. Passwords pass through CompanySecret::protect before they reach the local table, and
 * coordinates are kept as integer micro-degrees.
 */
#include "sql_tools.h"

#include "companysecret.h"
#include "poolconnection.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlRecord>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The error and the statement as two log lines (placeholders only, never the values).
bool execTwoLines(QSqlQuery& q)
{
    SQL_tools::bindTextsAsText(q);
    if (q.exec())
        return true;
    QString line;
    // The temporary QDebug writes into the string and is gone at the end of this statement, so the
    // text is complete before it is logged. trimmed() then drops the trailing space QDebug leaves.
    QDebug(&line) << q.lastError();
    qWarning().noquote() << line.trimmed();
    qWarning().noquote() << q.lastQuery();
    return false;
}

// A date-time as the cloud synchronisation sends it; NULL when unset, so that a company
// without a date still synchronises on a server in strict mode.
QVariant dateText(const QDateTime& dt)
{
    // A null QVariant is bound as SQL NULL, whereas an invalid date turned to text would be an
    // empty string.
    if (!dt.isValid())
        return QVariant();
    // The fields are written as they stand, with a 24-hour clock and no zone: 3:04:05 pm becomes
    // 15:04:05. No conversion to UTC takes place, so the caller decides which zone the text is in.
    return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

// Derives the type from the first character of the login: "1042" gives "1", while "2042" and an
// empty login give "0". addSociete, updateAdminData and restoreFromCloud share it, so the local
// type agrees with the login they store.
QString SQL_tools::companyType(const QString& login)
{
    return login.startsWith(QLatin1Char('1')) ? QStringLiteral("1") : QStringLiteral("0");
}

// Turns decimal degrees given as text into an integer count of millionths: "48.856613" gives
// 48856613 and " -0.5 " gives -500000. Empty or unreadable text gives 0, which cannot be told from
// a real zero coordinate. The decimal separator must be a point whatever the system locale, so
// "48,85" gives 0 as well.
qint32 SQL_tools::textToMicroDegrees(const QString& degrees)
{
    bool ok = false;
    const double d = degrees.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return 0;
    // A float cannot hold micro-degrees beyond 32 degrees (its step there is ~4e-6), and a
    // double product of a six-decimal text lands a hair off the integer: snap to it when it
    // is that close, truncate toward zero otherwise.
    const double scaled = d * 1e6;
    const double nearest = std::round(scaled);
    // A product such as 48856612.99999999 is within the tolerance and becomes 48856613, where
    // plain truncation would lose one unit. A seven-decimal text such as "1.2345678" scales to
    // 1234567.8, is too far from an integer, and is cut to 1234567; its negative gives -1234567.
    double value = std::fabs(scaled - nearest) < 1e-6 ? nearest : std::trunc(scaled);
    // Converting a double outside the integer range is undefined behaviour, so the value is
    // clamped first: "5000" scales to 5000000000 and ends as 2147483647. Real coordinates stay
    // within 180000000 and are not affected.
    value = qBound(double(std::numeric_limits<qint32>::min()), value,
                   double(std::numeric_limits<qint32>::max()));
    return qint32(value);
}

// Inserts a local company from a positional array that must reach index 7. Index 4 is the plain
// password and index 5 the login; index 6 is not read, because the type is computed.
bool SQL_tools::addSociete(const QString* values)
{
    PoolConnections pool(this);
    QString password;
    // Protection comes before the insert, so a failure here leaves the table untouched and the
    // plain password is not written in its place.
    if (!CompanySecret::protect(values[4], &password)) {
        qWarning() << "Societe : the cloud password cannot be protected, company not created";
        return false;
    }
    // One UTC reading serves both date columns, so a new company has equal creation and
    // modification times.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral(
        "INSERT INTO societe (nom, complement_nom, description, telephone, mot_de_passe, login, "
        "type, marketURL, date, derniere_modification) VALUES (:nom, :complement_nom, "
        ":description, :telephone, :mot_de_passe, :login, :type, :marketURL, :date, "
        ":derniere_modification)"));
    q.bindValue(QStringLiteral(":nom"), values[0]);
    q.bindValue(QStringLiteral(":complement_nom"), values[1]);
    q.bindValue(QStringLiteral(":description"), values[2]);
    q.bindValue(QStringLiteral(":telephone"), values[3]);
    q.bindValue(QStringLiteral(":mot_de_passe"), password);
    q.bindValue(QStringLiteral(":login"), values[5]);
    // The type follows the login, whatever the caller passed.
    q.bindValue(QStringLiteral(":type"), companyType(values[5]));
    q.bindValue(QStringLiteral(":marketURL"), values[7]);
    q.bindValue(QStringLiteral(":date"), now);
    q.bindValue(QStringLiteral(":derniere_modification"), now);
    return exec(q);
}

// Returns the executed query, still placed before its first row. Callers reading by position
// depend on the column order below: for instance idCloud is 8, idSociete 11 and version 24. The
// result of exec is not passed on, and a failed query simply yields no row. mot_de_passe comes
// back in the form it is stored in.
QSqlQuery SQL_tools::selectSociete()
{
    // No PoolConnections here: the returned query lives on the caller's connection, so a job
    // must call this inside its own scope (run()).
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral(
        "SELECT nom, complement_nom, adresse, code_postal, ville, date, nb_util, telephone, "
        "idCloud, mot_de_passe, derniere_modification, idSociete, login, type, marketURL, "
        "data_varChar1, data_varChar2, data_int, description, rawAdresseData, pays, lat, lon, "
        "idPlace, version FROM societe"));
    exec(q);
    return q;
}

// Gives 0 for an empty table and also when the query fails, so 0 alone does not prove that no
// company exists.
uint SQL_tools::nbSociete()
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("SELECT COUNT(idSociete) FROM societe"));
    if (!q.exec() || !q.next())
        return 0;
    return q.value(0).toUInt();
}

// The addition is done by the database in one statement, so no stale count is read and written
// back. True means that the statement ran, even if no row has this id.
bool SQL_tools::increment_societe_nb_user(uint idSociete)
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("UPDATE societe SET nb_util = nb_util + 1 WHERE idSociete = :id"));
    q.bindValue(QStringLiteral(":id"), idSociete);
    return q.exec();
}

// Counterpart of increment_societe_nb_user, on the local row only; the cloud count has its own
// method, decrementUsersCloud.
bool SQL_tools::decrement_societe_nb_user(uint idSociete)
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("UPDATE societe SET nb_util = nb_util - 1 WHERE idSociete = :id"));
    q.bindValue(QStringLiteral(":id"), idSociete);
    return q.exec();
}

// Raises the count on the cloud row of the stored login and leaves the local count alone, so
// keeping both in step takes a call to each method. False can mean simply that no cloud session
// was available.
bool SQL_tools::incrementUsersCloud()
{
    PoolConnections pool(this);
    CloudSession cloud(this);
    if (!cloud)
        return false;
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral("UPDATE societe SET nb_util = nb_util + 1 WHERE login = :login"));
    q.bindValue(QStringLiteral(":login"), m_login);
    return q.exec();
}

// Selects the row as incrementUsersCloud does, by m_login, so it needs no cloud id. True means the
// statement ran, not that a row was found.
bool SQL_tools::decrementUsersCloud()
{
    PoolConnections pool(this);
    CloudSession cloud(this);
    if (!cloud)
        return false;
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral("UPDATE societe SET nb_util = nb_util - 1 WHERE login = :login"));
    q.bindValue(QStringLiteral(":login"), m_login);
    return q.exec();
}

// Updates the descriptive fields from seven values whose positions differ from addSociete: here 4
// is the type and 5 the marketURL. The type is stored as passed, not derived from the login. The
// statement has no WHERE and so writes each row of the local table, which suits a table holding a
// single company. data_varChar1 is the column restoreFromCloud fills from the cloud mail.
bool SQL_tools::updateSocieteData(const QString* values)
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral(
        "UPDATE societe SET nom = :nom, complement_nom = :complement_nom, description = "
        ":description, telephone = :telephone, type = :type, marketURL = :marketURL, "
        "data_varChar1 = :data_varChar1"));
    q.bindValue(QStringLiteral(":nom"), values[0]);
    q.bindValue(QStringLiteral(":complement_nom"), values[1]);
    q.bindValue(QStringLiteral(":description"), values[2]);
    q.bindValue(QStringLiteral(":telephone"), values[3]);
    q.bindValue(QStringLiteral(":type"), values[4]);
    q.bindValue(QStringLiteral(":marketURL"), values[5]);
    q.bindValue(QStringLiteral(":data_varChar1"), values[6]);
    return exec(q);
}

// Writes the address locally, then to the cloud when idCloud is not 0 and a session is open. The
// return value speaks for the local write only; a cloud failure is logged and true is still
// returned. The list order is raw data, country, town, postcode, street address, latitude,
// longitude, idPlace.
bool SQL_tools::updateSocieteAdresseData(const QStringList& address, uint idCloud)
{
    PoolConnections pool(this);
    // value() returns an empty string past the end of the list, so a short list blanks the missing
    // texts and sets missing coordinates to 0 instead of reading out of bounds.
    const auto item = [&address](int i) { return address.value(i); };
    // Both UPDATE statements are built from this one list and bound by bindAddress, so a column
    // added here needs its binding there, and then reaches both databases.
    const QString columns = QStringLiteral(
        "rawAdresseData = :rawAdresseData, pays = :pays, ville = :ville, code_postal = "
        ":code_postal, adresse = :adresse, lat = :lat, lon = :lon, idPlace = :idPlace");
    const auto bindAddress = [&](QSqlQuery& q) {
        q.bindValue(QStringLiteral(":rawAdresseData"), item(0));
        q.bindValue(QStringLiteral(":pays"), item(1));
        q.bindValue(QStringLiteral(":ville"), item(2));
        q.bindValue(QStringLiteral(":code_postal"), item(3));
        q.bindValue(QStringLiteral(":adresse"), item(4));
        q.bindValue(QStringLiteral(":lat"), textToMicroDegrees(item(5)));
        q.bindValue(QStringLiteral(":lon"), textToMicroDegrees(item(6)));
        q.bindValue(QStringLiteral(":idPlace"), item(7));
    };

    QSqlQuery local(localDb());
    local.prepare(QStringLiteral("UPDATE societe SET ") + columns);
    bindAddress(local);

    // A closed session is no reason to return here, unlike in the other cloud methods: the address
    // must be saved locally even when working offline.
    CloudSession cloud(this);
    qDebug() << "idCloudSociete " << idCloud << (cloud.isOpen() ? "true" : "false");

    // The local write goes first and a failure ends the method, so the cloud does not receive an
    // address that the local table refused.
    if (!execTwoLines(local))
        return false;
    if (idCloud != 0 && cloud.isOpen()) {
        // The row is the company's own: its id and the stored login must both match.
        QSqlQuery q(cloud.db());
        q.prepare(QStringLiteral("UPDATE societe SET ") + columns
                  + QStringLiteral(" WHERE idSocieteCloud = :idCloud AND login = :login"));
        bindAddress(q);
        q.bindValue(QStringLiteral(":idCloud"), idCloud);
        q.bindValue(QStringLiteral(":login"), m_login);
        execTwoLines(q);
    }
    return true;
}

// Changes the login, the password and the type that follows from the login, in one statement.
// values[0] is the login and values[1] the plain password. Like updateSocieteData it has no WHERE.
// Only the table is written: m_login, by which the cloud methods find their row, is not assigned
// here.
bool SQL_tools::updateAdminData(const QString* values)
{
    PoolConnections pool(this);
    QString password;
    // Stopping before the update keeps the old login and old password together as a pair.
    if (!CompanySecret::protect(values[1], &password)) {
        qWarning() << "Societe : the cloud password cannot be protected, account not changed";
        return false;
    }
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral(
        "UPDATE societe SET login = :login, mot_de_passe = :mot_de_passe, type = :type"));
    q.bindValue(QStringLiteral(":login"), values[0]);
    q.bindValue(QStringLiteral(":mot_de_passe"), password);
    q.bindValue(QStringLiteral(":type"), companyType(values[0]));
    return exec(q);
}

// Returns two texts, the cloud id and the version of the row carrying the stored login. The pair
// stays "0", "0" when there is no session, the query fails, no row matches, or several do.
QStringList SQL_tools::isOldSocieteOnCloud()
{
    PoolConnections pool(this);
    QStringList result{QStringLiteral("0"), QStringLiteral("0")};
    CloudSession cloud(this, true);
    if (!cloud)
        return result;
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral("SELECT idSocieteCloud, version FROM societe WHERE login = :login"));
    q.bindValue(QStringLiteral(":login"), m_login);
    if (!exec(q))
        return result;
    int rows = 0;
    uint id = 0;
    double version = 0;
    while (q.next()) {
        // Only the first row is kept, but the loop runs to the end so that duplicates are counted.
        if (++rows == 1) {
            id = q.value(0).toUInt();
            version = q.value(1).toDouble();
        }
    }
    // With two rows for one login there is no telling which is meant, so neither id is reported.
    if (rows == 1) {
        result[0] = QString::number(id);
        // Six significant digits hide the noise of a single-precision value: 1.29999995 becomes
        // "1.3", and 2.0 becomes "2".
        result[1] = QString::number(version, 'g', 6);
    }
    return result;
}

// Registers the local company on the cloud and returns its cloud id, or 0 on failure. It can be
// repeated: a row already present for m_login is taken over, not inserted again. nb_util and mail
// are not part of the insert; synchroniseSocieteToCloud supplies them.
uint SQL_tools::sendSocieteToCloud(uint idSociete)
{
    PoolConnections pool(this);
    QSqlQuery row(localDb());
    row.prepare(QStringLiteral("SELECT * FROM societe WHERE idSociete = :id"));
    row.bindValue(QStringLiteral(":id"), idSociete);
    // The result needs no test of its own, since a failed query has no row and the next() below
    // catches both cases.
    exec(row);
    // Registering a company that is not there would put an empty company on the cloud.
    if (!row.next()) {
        qWarning() << "Societe : no local company" << idSociete << "to register";
        return 0;
    }

    CloudSession cloud(this, true);
    if (!cloud)
        return 0;

    // Both callers ignore this result, so the cloud id is returned even if storing it locally
    // failed. A later call finds the cloud row by login and writes the id again.
    const auto writeLocalId = [this, idSociete](uint id) {
        QSqlQuery q(localDb());
        q.prepare(QStringLiteral("UPDATE societe SET idCloud = :idCloud WHERE idSociete = :id"));
        q.bindValue(QStringLiteral(":idCloud"), id);
        q.bindValue(QStringLiteral(":id"), idSociete);
        return exec(q);
    };

    {
        QSqlQuery look(cloud.db());
        look.prepare(QStringLiteral("SELECT idSocieteCloud FROM societe WHERE login = :login"));
        look.bindValue(QStringLiteral(":login"), m_login);
        if (exec(look) && look.next()) {
            const uint id = look.value(0).toUInt();
            writeLocalId(id);
            qDebug() << "Societe : already on the cloud, its cloud id" << id << "is taken over";
            return id;
        }
    }

    qDebug() << "Societe : not on the cloud yet, registering";
    QSqlQuery ins(cloud.db());
    ins.prepare(QStringLiteral(
        "INSERT INTO societe (nom, complement_nom, adresse, code_postal, ville, telephone, "
        "description, rawAdresseData, pays, idPlace, marketUrl, version, type, date_inscription, "
        "derniere_modification, derniere_connection, login, lat, lon) VALUES (:nom, "
        ":complement_nom, :adresse, :code_postal, :ville, :telephone, :description, "
        ":rawAdresseData, :pays, :idPlace, :marketUrl, :version, :type, :date_inscription, "
        ":derniere_modification, NOW(), :login, :lat, :lon)"));
    // These columns have the same name on both sides and travel as text. Those bound after the
    // loop differ in name, such as the local date going to date_inscription, or need another type.
    for (const char* col : {"nom", "complement_nom", "adresse", "code_postal", "ville", "telephone",
                            "description", "rawAdresseData", "pays", "idPlace", "version", "type"})
        ins.bindValue(QStringLiteral(":") + QLatin1String(col),
                      row.value(QLatin1String(col)).toString());
    ins.bindValue(QStringLiteral(":marketUrl"), row.value(QStringLiteral("marketURL")).toString());
    ins.bindValue(QStringLiteral(":date_inscription"), row.value(QStringLiteral("date")));
    ins.bindValue(QStringLiteral(":derniere_modification"),
                  row.value(QStringLiteral("derniere_modification")));
    // The stored login is used and not the one in the row, because the lookup above and the other
    // cloud methods search by m_login.
    ins.bindValue(QStringLiteral(":login"), m_login);
    // The local table already holds micro-degrees, so the integers are copied without
    // textToMicroDegrees.
    ins.bindValue(QStringLiteral(":lat"), row.value(QStringLiteral("lat")).toInt());
    ins.bindValue(QStringLiteral(":lon"), row.value(QStringLiteral("lon")).toInt());
    if (!exec(ins))
        return 0;

    // LAST_INSERT_ID() belongs to the connection, so it must be asked on the one that made the
    // insert; inserts by other clients do not alter it. If this read fails the method returns 0,
    // and a later call can pick up the row by its login.
    QSqlQuery last(cloud.db());
    last.prepare(QStringLiteral("SELECT LAST_INSERT_ID()"));
    if (!exec(last) || !last.next())
        return 0;
    const uint id = last.value(0).toUInt();
    // An id of 0 means that none was generated, and it must not overwrite the local idCloud.
    if (id != 0)
        writeLocalId(id);
    return id;
}

// Overwrites the cloud row of the stored login with the caller's values. values must reach index
// 16, nbUtil must point to one count, and dates to two entries: registration, then last
// modification. It does not insert, so sendSocieteToCloud has to have created the row; true means
// only that the statement ran.
bool SQL_tools::synchroniseSocieteToCloud(const QString* values, const uint* nbUtil,
                                          const QDateTime* dates)
{
    PoolConnections pool(this);
    CloudSession cloud(this, true);
    if (!cloud) {
        qDebug() << "-> db : Cloud off";
        return false;
    }
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral(
        "UPDATE societe SET nom = :nom, complement_nom = :complement_nom, type = :type, "
        "adresse = :adresse, code_postal = :code_postal, ville = :ville, telephone = :telephone, "
        "description = :description, rawAdresseData = :rawAdresseData, pays = :pays, "
        "idPlace = :idPlace, marketUrl = :marketUrl, mail = :mail, date_inscription = "
        ":date_inscription, derniere_modification = :derniere_modification, nb_util = :nb_util, "
        "derniere_connection = :derniere_connection, lat = :lat, lon = :lon, version = :version "
        "WHERE login = :login"));
    q.bindValue(QStringLiteral(":nom"), values[0]);
    q.bindValue(QStringLiteral(":complement_nom"), values[1]);
    q.bindValue(QStringLiteral(":adresse"), values[2]);
    q.bindValue(QStringLiteral(":code_postal"), values[3]);
    q.bindValue(QStringLiteral(":ville"), values[4]);
    q.bindValue(QStringLiteral(":telephone"), values[5]);
    q.bindValue(QStringLiteral(":type"), values[7]);
    q.bindValue(QStringLiteral(":description"), values[8]);
    q.bindValue(QStringLiteral(":rawAdresseData"), values[9]);
    q.bindValue(QStringLiteral(":pays"), values[10]);
    // Coordinates arrive here as text in degrees, unlike in sendSocieteToCloud, so they are
    // converted. Unreadable text is sent as 0.
    q.bindValue(QStringLiteral(":lat"), textToMicroDegrees(values[11]));
    q.bindValue(QStringLiteral(":lon"), textToMicroDegrees(values[12]));
    q.bindValue(QStringLiteral(":idPlace"), values[13]);
    q.bindValue(QStringLiteral(":marketUrl"), values[14]);
    q.bindValue(QStringLiteral(":version"), values[15].toFloat());
    q.bindValue(QStringLiteral(":mail"), values[16]);
    q.bindValue(QStringLiteral(":date_inscription"), dateText(dates[0]));
    q.bindValue(QStringLiteral(":derniere_modification"), dateText(dates[1]));
    // This is an absolute count, so it replaces whatever incrementUsersCloud and
    // decrementUsersCloud had reached.
    q.bindValue(QStringLiteral(":nb_util"), *nbUtil);
    q.bindValue(QStringLiteral(":derniere_connection"), QDateTime::currentDateTimeUtc());
    // The row is chosen by the stored login, not by values[6].
    q.bindValue(QStringLiteral(":login"), m_login);
    return exec(q);
}

// Rebuilds the local company and its users from the cloud. Everything is read and the password
// protected before the local transaction starts, so early failures need no rollback; from then on
// each failure goes through fail(). It only inserts: rows already in the local tables are neither
// deleted nor updated.
bool SQL_tools::restoreFromCloud(uint idCloud)
{
    PoolConnections pool(this);
    CloudSession cloud(this, true);
    if (!cloud)
        return false;

    // Only the company of the stored login: its password opened the connection.
    QSqlQuery company(cloud.db());
    company.prepare(
        QStringLiteral("SELECT * FROM societe WHERE idSocieteCloud = :idCloud AND login = :login"));
    company.bindValue(QStringLiteral(":idCloud"), idCloud);
    company.bindValue(QStringLiteral(":login"), m_login);
    // This query filters by the cloud id alone. What ties the id to the login is the
    // company.next() test below, which must stay ahead of any use of the user rows.
    QSqlQuery users(cloud.db());
    users.prepare(QStringLiteral("SELECT * FROM utilisateur WHERE idSocieteCloud = :idCloud"));
    users.bindValue(QStringLiteral(":idCloud"), idCloud);

    if (!execTwoLines(company) || !execTwoLines(users))
        return false;
    if (!company.next()) {
        qWarning() << "Restore : no cloud company" << idCloud << "for this login";
        return false;
    }
    // The rows are copied into memory because their number is needed for nb_util before the first
    // user is inserted, and so that the local transaction does not wait on cloud reads.
    std::vector<QSqlRecord> userRows;
    while (users.next())
        userRows.push_back(users.record());

    QString password;
    // The password comes from this object's m_password, not from the cloud row, and is protected
    // anew for the local table.
    if (!CompanySecret::protect(m_password, &password)) {
        qWarning() << "Restore : the cloud password cannot be protected, nothing restored";
        return false;
    }

    QSqlDatabase db = localDb();
    if (!db.transaction()) {
        qWarning().noquote() << "Restore : no local transaction:" << db.lastError().text();
        return false;
    }
    // Always returns false, so an error path can undo the work and leave with one return
    // statement. It is meant for use after transaction() has succeeded.
    const auto fail = [&db]() {
        if (!db.rollback())
            qWarning().noquote() << "Restore : rollback failed:" << db.lastError().text();
        else
            qWarning() << "Restore : stopped, the local database is left as it was";
        return false;
    };

    // This query and the two after it share the db handle that opened the transaction; on another
    // connection their writes would escape the rollback.
    QSqlQuery ins(db);
    ins.prepare(QStringLiteral(
        "INSERT INTO societe (nom, complement_nom, adresse, code_postal, ville, date, nb_util, "
        "telephone, idCloud, mot_de_passe, derniere_modification, login, type, marketURL, "
        "description, rawAdresseData, pays, lat, lon, idPlace, data_varChar1) VALUES (:nom, "
        ":complement_nom, :adresse, :code_postal, :ville, :date, :nb_util, :telephone, "
        ":idCloud, :mot_de_passe, :derniere_modification, :login, :type, :marketURL, "
        ":description, :rawAdresseData, :pays, :lat, :lon, :idPlace, :data_varChar1)"));
    // Positions follow the column order of the cloud table, since the row was read with SELECT *.
    // Inserting or moving a cloud column shifts these numbers; mail, read by name, is not
    // affected.
    ins.bindValue(QStringLiteral(":nom"), company.value(1).toString());
    ins.bindValue(QStringLiteral(":complement_nom"), company.value(2).toString());
    ins.bindValue(QStringLiteral(":adresse"), company.value(3).toString());
    ins.bindValue(QStringLiteral(":code_postal"), company.value(4).toString());
    ins.bindValue(QStringLiteral(":ville"), company.value(5).toString());
    ins.bindValue(QStringLiteral(":date"), company.value(6));
    // The count of users actually read is stored, not the cloud's own figure, so it matches the
    // rows inserted below. No users gives 0 and is not an error.
    ins.bindValue(QStringLiteral(":nb_util"), uint(userRows.size()));
    ins.bindValue(QStringLiteral(":telephone"), company.value(8).toString());
    ins.bindValue(QStringLiteral(":idCloud"), company.value(0).toUInt());
    ins.bindValue(QStringLiteral(":mot_de_passe"), password);
    ins.bindValue(QStringLiteral(":derniere_modification"), company.value(10));
    ins.bindValue(QStringLiteral(":login"), m_login);
    ins.bindValue(QStringLiteral(":type"), companyType(m_login));
    ins.bindValue(QStringLiteral(":marketURL"), company.value(13).toString());
    ins.bindValue(QStringLiteral(":description"), company.value(15).toString());
    ins.bindValue(QStringLiteral(":rawAdresseData"), company.value(16).toString());
    ins.bindValue(QStringLiteral(":pays"), company.value(17).toString());
    ins.bindValue(QStringLiteral(":lat"), company.value(18).toInt());
    ins.bindValue(QStringLiteral(":lon"), company.value(19).toInt());
    ins.bindValue(QStringLiteral(":idPlace"), company.value(20).toString());
    ins.bindValue(QStringLiteral(":data_varChar1"),
                  company.value(QStringLiteral("mail")).toString());
    if (!execTwoLines(ins))
        return fail();

    // This must run before the user inserts, which would replace the last generated id with their
    // own.
    QSqlQuery last(db);
    last.prepare(QStringLiteral("SELECT LAST_INSERT_ID()"));
    if (!execTwoLines(last) || !last.next())
        return fail();
    // The local id is newly generated and links the users to their company; the cloud id is kept
    // apart in idCloud.
    const uint idSociete = last.value(0).toUInt();

    QSqlQuery user(db);
    user.prepare(QStringLiteral(
        "INSERT INTO utilisateur (idSociete, nom, prenom, date, telephone, idCloud, "
        "derniere_modification, mail, mailServer, mailType) VALUES (:idSociete, :nom, :prenom, "
        ":date, :telephone, :idCloud, :derniere_modification, :mail, :mailServer, :mailType)"));
    // The statement is prepared once and run per user. Bound values persist between runs, so each
    // placeholder is set again for each row, otherwise a user would inherit the previous one's
    // value. Position 0 is the user's cloud id; mail, mailServer and mailType are read by name.
    for (const QSqlRecord& r : userRows) {
        user.bindValue(QStringLiteral(":idSociete"), idSociete);
        user.bindValue(QStringLiteral(":nom"), r.value(1).toString());
        user.bindValue(QStringLiteral(":prenom"), r.value(2).toString());
        user.bindValue(QStringLiteral(":date"), r.value(3));
        user.bindValue(QStringLiteral(":telephone"), r.value(4).toString());
        user.bindValue(QStringLiteral(":idCloud"), r.value(0).toUInt());
        user.bindValue(QStringLiteral(":derniere_modification"), r.value(7));
        user.bindValue(QStringLiteral(":mail"), r.value(QStringLiteral("mail")).toString());
        user.bindValue(QStringLiteral(":mailServer"),
                       r.value(QStringLiteral("mailServer")).toString());
        user.bindValue(QStringLiteral(":mailType"), r.value(QStringLiteral("mailType")).toInt());
        if (!execTwoLines(user))
            return fail();
    }
    // Nothing counts as restored until the commit succeeds; if it fails, the company and its users
    // are rolled back together.
    if (!db.commit()) {
        qWarning().noquote() << "Restore : commit failed:" << db.lastError().text();
        return fail();
    }
    return true;
}
