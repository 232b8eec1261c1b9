/*
 * Looks up partner companies in the cloud or local database and returns them as column maps, plain
 * values or queries. Cloud rows must be taken over while their CloudSession is in scope:
 * formatting copies them into a map, and DetachedResult copies them behind a query that outlives
 * the connection. The two directory searches share one column list, one ordering and one optional
 * condition on logins. A cloud that cannot be reached gives an empty result rather than an error,
 * and getColInfo also writes what it found into the local fiche.
 */
#include "sql_tools.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVector>

#include <cmath>
#include <limits>

// Look-ups of partner companies: the company information box, collaborators, the last
// laboratory of a user and the lab directory (by map rectangle or by name).

namespace {

// The fourteen columns of a directory row. `rank` is a reserved word: always quoted.
const QString kDirectoryColumns = QStringLiteral(
    "SELECT idSocieteCloud, nom, complement_nom, adresse, code_postal, ville, telephone, "
    "marketUrl, mail, description, rawAdresseData, lat, lon, idPlace FROM societe "
    "WHERE type = 1 AND length(rawAdresseData) > 0");
// Goes last in the statement, after the conditions the searches append. The limit keeps the 100
// rows of highest rank among those that match.
const QString kDirectoryOrder = QStringLiteral(" ORDER BY `rank` DESC LIMIT 100");

// " AND login IN (:collab0, ...)" for a non-empty list; the placeholders are generated here,
// the logins themselves are bound by bindCollaborators.
QString collaboratorCondition(const QStringList& logins)
{
    // No logins means no restriction. An empty "IN ()" would be a syntax error, so the whole
    // condition is left out.
    if (logins.isEmpty())
        return QString();
    QStringList marks;
    marks.reserve(logins.size());
    for (int i = 0; i < logins.size(); ++i)
        marks << QStringLiteral(":collab%1").arg(i);
    return QStringLiteral(" AND login IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Must get the same list as collaboratorCondition: entry i is bound to the mark numbered i there,
// so two logins fill :collab0 and :collab1. An empty list binds nothing.
void bindCollaborators(QSqlQuery& q, const QStringList& logins)
{
    for (int i = 0; i < logins.size(); ++i)
        q.bindValue(QStringLiteral(":collab%1").arg(i), logins.at(i));
}

// The rows of an executed query, copied so that they stay readable once its connection is
// closed: the driver's own result must not be read, or even released, after the cloud
// connection closes. Inactive (no rows) when the source did not run.
class DetachedResult : public QSqlResult
{
public:
    explicit DetachedResult(QSqlQuery& source) : QSqlResult(source.driver())
    {
        // The statement and its error are taken over before the activity test, so a caller can
        // still read both from a query that failed.
        setQuery(source.lastQuery());
        setLastError(source.lastError());
        if (!source.isActive())
            return;
        // QSqlQuery moves through rows only when the result is both active and marked as a select,
        // so both flags are needed before next() works on the copy.
        setSelect(source.isSelect());
        m_record = source.record();
        // The record is kept for its field names and types; the values live in m_rows.
        m_record.clearValues();
        const int columns = m_record.count();
        while (source.next()) {
            QVector<QVariant> row(columns);
            // A NULL becomes an invalid variant, which is what lets isNull below answer from the
            // copied value alone.
            for (int i = 0; i < columns; ++i)
                row[i] = source.isNull(i) ? QVariant() : source.value(i);
            m_rows.append(row);
        }
        setActive(true);
        // Reading starts before the first row, so the caller's first next() lands on row 0.
        setAt(QSql::BeforeFirstRow);
    }

protected:
    QVariant data(int i) override
    {
        // The position is negative before the first row and after the last one; a read there gives
        // a null variant instead of indexing outside the rows.
        const int r = at();
        if (r < 0 || r >= m_rows.size() || i < 0 || i >= m_rows.at(r).size())
            return QVariant();
        return m_rows.at(r).at(i);
    }
    bool isNull(int i) override { return data(i).isNull(); }
    // The copy has no statement behind it to run, so executing a new text through it is refused.
    bool reset(const QString&) override { return false; }
    bool fetch(int i) override
    {
        // With no rows, fetchLast asks for index -1 and is refused here, as is a step past the
        // last row. The position then stays as it was.
        if (i < 0 || i >= m_rows.size())
            return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(m_rows.size() - 1); }
    int size() override { return m_rows.size(); }
    // -1 is Qt's answer for a count that cannot be determined.
    int numRowsAffected() override { return -1; }
    QSqlRecord record() const override { return m_record; }

private:
    QSqlRecord m_record;
    // Indexed by row, then by column; each row has as many entries as m_record has fields.
    QVector<QVector<QVariant>> m_rows;
};

// Hands a cloud query to a caller that reads it after the operation closed the connection.
QSqlQuery detached(QSqlQuery& source)
{
    // The returned query owns the new result and frees it with its last copy. The source has been
    // read to its end by then, so only the copy can still be walked.
    return QSqlQuery(new DetachedResult(source));
}

} // namespace

// Turns rows into one list per column name. Each row appends to each of its columns, NULL
// included, so with distinct column names index n of two lists belongs to the same row. Reading
// starts at the query's current position. Without rows the map is empty and lacks even the column
// names, so callers cannot count on a key being there.
SqlColumnMap SQL_tools::formatting(QSqlQuery& query)
{
    SqlColumnMap map;
    if (!query.isActive() || !query.isSelect())
        return map;
    while (query.next()) {
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i) {
            // A NULL field is kept as a null variant of no type.
            map[record.fieldName(i)].append(record.isNull(i) ? QVariant() : record.value(i));
        }
    }
    return map;
}

// Gives the integer unit in which the directory's lat and lon are compared: 2.5 degrees becomes
// 2500000. NaN and the infinities become 0.
qint32 SQL_tools::microDegrees(float degrees)
{
    if (!std::isfinite(degrees))
        return 0;
    // A float has 24 significant bits and the factor needs 20, so the product is exact in a
    // double; in float it could be rounded.
    const double scaled = static_cast<double>(degrees) * 1000000.0;
    // Out-of-range values would make the conversion undefined: clamp them first.
    if (scaled >= static_cast<double>(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (scaled <= static_cast<double>(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(scaled); // truncates toward zero
}

// Besides returning the company, copies its current cloud name and id into the local fiche. A
// query that ran but found no company writes an empty name and id 0; when the cloud could not be
// read, the fiche keeps its values.
QSqlQuery SQL_tools::getColInfo(uint idSocieteCloud, uint idFiche)
{
    QSqlQuery result;
    bool ran = false;
    {
        CloudSession cloud(this);
        QSqlQuery q(cloud.db());
        if (cloud) {
            q.prepare(QStringLiteral("SELECT nom, idSocieteCloud FROM societe "
                                     "WHERE idSocieteCloud = :id"));
            q.bindValue(QStringLiteral(":id"), idSocieteCloud);
            ran = exec(q);
        }
        // Copied inside the block, even when nothing ran, because q may not be read once the
        // session has ended.
        result = detached(q);
    } // the cloud connection closes here
    QString name;
    uint id = 0;
    if (result.next()) {
        name = result.value(0).toString();
        id = result.value(1).toUInt();
    }
    // The name and id were read from the same result that is returned; rewinding gives the caller
    // the row again at its first next().
    result.seek(QSql::BeforeFirstRow);
    if (ran) {
        QSqlQuery up(localDb());
        up.prepare(QStringLiteral("UPDATE fiche SET nom_societe2 = :nom, idCloudSociete2 = :id "
                                  "WHERE idFiche = :idFiche"));
        up.bindValue(QStringLiteral(":nom"), name);
        up.bindValue(QStringLiteral(":id"), id);
        up.bindValue(QStringLiteral(":idFiche"), idFiche);
        exec(up);
    }
    return result;
}

QSqlQuery SQL_tools::getColInfoOffline(uint idContact)
{
    qDebug() << " Contact ::  " << idContact;
    QSqlQuery q(localDb());
    // The two empty literals keep the positions of getColInfoExtended, which has date_inscription
    // at 5 and type at 7. The phone number is thus at index 6 in both, and the mail follows at 8.
    q.prepare(
        QStringLiteral("SELECT contactName, contactCplName, adresse, contactZip, contactCity, "
                       "'', contactPhone, '', email FROM contact WHERE idContact = :id"));
    q.bindValue(QStringLiteral(":id"), idContact);
    exec(q);
    return q;
}

QSqlQuery SQL_tools::getColInfoExtended(uint idSocieteCloud)
{
    CloudSession cloud(this);
    QSqlQuery q(cloud.db());
    // The caller gets an inactive query here, whose next() is false, just as it gets no row for an
    // unknown id.
    if (!cloud)
        return detached(q);
    q.prepare(QStringLiteral("SELECT nom, complement_nom, adresse, code_postal, ville, "
                             "date_inscription, telephone, type FROM societe "
                             "WHERE idSocieteCloud = :id"));
    q.bindValue(QStringLiteral(":id"), idSocieteCloud);
    exec(q);
    return detached(q);
}

QSqlQuery SQL_tools::getColInfoExtendedProt(uint idSocieteCloud, uint idUtilisateurCloud)
{
    CloudSession cloud(this);
    QSqlQuery q(cloud.db());
    if (!cloud)
        return detached(q);
    // The user's first name and name take indexes 1 and 2 in place of complement_nom, so the
    // columns after them sit one place later than in getColInfoExtended: telephone is at 7, not 6.
    // An unknown user gives NULL in both, and the company's row still comes.
    q.prepare(QStringLiteral(
        "SELECT nom, "
        "(SELECT prenom FROM utilisateur WHERE idUtilisateurCloud = :idUser), "
        "(SELECT nom FROM utilisateur WHERE idUtilisateurCloud = :idUser), "
        "adresse, code_postal, ville, date_inscription, telephone, type FROM societe "
        "WHERE idSocieteCloud = :id"));
    // One binding serves both subqueries, as a named mark may occur more than once.
    q.bindValue(QStringLiteral(":idUser"), idUtilisateurCloud);
    q.bindValue(QStringLiteral(":id"), idSocieteCloud);
    exec(q);
    return detached(q);
}

SqlColumnMap SQL_tools::getSocieteInformation(uint idSocieteCloud)
{
    PoolConnections pool(this);
    CloudSession cloud(this);
    if (!cloud)
        return SqlColumnMap();
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral("SELECT * FROM societe WHERE idSocieteCloud = :id"));
    q.bindValue(QStringLiteral(":id"), idSocieteCloud);
    exec(q);
    // The map is built before the locals are destroyed, so the rows are read while the connection
    // is still open.
    return formatting(q);
}

// Returns the plain logins first, then those found through patterns. Duplicates stay: a login
// stored as such and also matched by a pattern appears twice.
QStringList SQL_tools::getCollaboratorList(QString login)
{
    PoolConnections pool(this);
    QStringList result;
    QStringList patterns;
    {
        CloudSession cloud(this);
        if (!cloud)
            return result;
        QSqlQuery q(cloud.db());
        q.prepare(QStringLiteral("SELECT loginProthesiste FROM collaboration "
                                 "WHERE loginPraticien = :login"));
        q.bindValue(QStringLiteral(":login"), login);
        if (!exec(q))
            return result;
        while (q.next()) {
            const QString value = q.value(0).toString();
            // A stored "lab%" is not a login but a LIKE pattern, and is set aside until this
            // session has ended.
            if (value.contains(QLatin1Char('%')))
                patterns << value;
            else
                result << value;
        }
    }
    // A pattern stands for every company whose login matches it (whatever its type).
    for (const QString& pattern : qAsConst(patterns)) {
        CloudSession cloud(this);
        // A pattern that cannot be looked up is skipped; the logins gathered so far are still
        // returned.
        if (!cloud)
            continue;
        QSqlQuery q(cloud.db());
        q.prepare(QStringLiteral("SELECT login FROM societe WHERE login LIKE :pattern"));
        q.bindValue(QStringLiteral(":pattern"), pattern);
        if (!exec(q))
            continue;
        while (q.next())
            result << q.value(0).toString();
    }
    return result;
}

// Takes the laboratory of the most recently modified local fiche of this user and company, then
// checks it against the cloud. The pair (0, empty) stands for each case without a usable
// laboratory, failures included.
QPair<uint, QString> SQL_tools::findLastCollaborateur(uint idCloudSociete, uint idCloudUser)
{
    PoolConnections pool(this);
    const QPair<uint, QString> none(0, QString());
    uint idLab = 0;
    {
        QSqlQuery q(localDb());
        // The condition on idCloudSociete2 passes over fiches without a laboratory, so a newer one
        // of those does not hide the last real choice.
        q.prepare(QStringLiteral("SELECT idCloudSociete2, nom_societe2 FROM fiche "
                                 "WHERE idCloudSociete = :idSociete AND idCloudUser1 = :idUser "
                                 "AND idCloudSociete2 > 0 ORDER BY date_modif DESC LIMIT 1"));
        q.bindValue(QStringLiteral(":idSociete"), idCloudSociete);
        q.bindValue(QStringLiteral(":idUser"), idCloudUser);
        if (!exec(q))
            return none;
        if (!q.next()) {
            qDebug() << "Pas de dernier collaborateur cloud trouvé";
            return none;
        }
        idLab = q.value(0).toUInt();
    }
    CloudSession cloud(this);
    if (!cloud)
        return none;
    QSqlQuery q(cloud.db());
    q.prepare(
        QStringLiteral("SELECT idSocieteCloud, nom, type FROM societe WHERE idSocieteCloud = :id"));
    q.bindValue(QStringLiteral(":id"), idLab);
    if (!exec(q))
        return none;
    if (!q.next()) {
        qDebug() << "L'ancien collaborateur n'est plus present sur le cloud ";
        return none;
    }
    // Type 1 is also what the directory searches ask for, so a company they would not list is not
    // proposed here either.
    if (q.value(2).toString() != QLatin1String("1")) {
        qDebug() << "L'ancien collaborateur n'est plus configuré en tant que prothesiste ";
        return none;
    }
    // Name and id come from the cloud row, so a company renamed since the last order appears under
    // its present name.
    return qMakePair(q.value(0).toUInt(), q.value(1).toString());
}

SqlColumnMap SQL_tools::market_getSocieteInBounds(float swLat, float swLon, float neLat,
                                                  float neLon, QStringList collaborators)
{
    PoolConnections pool(this);
    CloudSession cloud(this);
    if (!cloud)
        return SqlColumnMap();
    // All four bounds are exclusive; no wrap-around at the 180th meridian.
    QSqlQuery q(cloud.db());
    q.prepare(
        kDirectoryColumns
        + QStringLiteral(" AND lat > :swLat AND lat < :neLat AND lon > :swLon AND lon < :neLon")
        + collaboratorCondition(collaborators) + kDirectoryOrder);
    // The bounds arrive in degrees and are converted to the columns' unit: a south edge of 48.5 is
    // bound as 48500000.
    q.bindValue(QStringLiteral(":swLat"), microDegrees(swLat));
    q.bindValue(QStringLiteral(":neLat"), microDegrees(neLat));
    q.bindValue(QStringLiteral(":swLon"), microDegrees(swLon));
    q.bindValue(QStringLiteral(":neLon"), microDegrees(neLon));
    bindCollaborators(q, collaborators);
    exec(q);
    return formatting(q);
}

SqlColumnMap SQL_tools::findListSocieteCloud(QString text, QStringList collaborators)
{
    PoolConnections pool(this);
    CloudSession cloud(this);
    if (!cloud)
        return SqlColumnMap();
    qDebug() << "collaboList.size" << collaborators.size();
    // The text's own "%" and "_" keep their LIKE meaning.
    QSqlQuery q(cloud.db());
    q.prepare(kDirectoryColumns
              + QStringLiteral(" AND (nom LIKE :filter OR idSocieteCloud LIKE :filter)")
              + collaboratorCondition(collaborators) + kDirectoryOrder);
    // The text may stand anywhere, in the name or in the digits of the id: "12" becomes "%12%" and
    // also finds company 512. An empty text gives "%%", which matches whatever is not NULL.
    q.bindValue(QStringLiteral(":filter"), QLatin1Char('%') + text + QLatin1Char('%'));
    bindCollaborators(q, collaborators);
    exec(q);
    return formatting(q);
}
