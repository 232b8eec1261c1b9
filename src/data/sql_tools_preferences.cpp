// Lab preferences: one "key:value;key:value" string per company cloud id, in the tables
// societeData of the local and of the cloud database.

#include "sql_tools.h"

#include "labpreferences.h"
#include "poolconnection.h"

#include <QDebug>
#include <QSqlError>

namespace {

// What the cloud read answers when it cannot read the cloud.
const QString kReadError = QStringLiteral("error");

// These operations log a failed statement on two lines: the error, then the statement.
bool execLogged(QSqlQuery& q)
{
    SQL_tools::bindTextsAsText(q);
    if (q.exec())
        return true;
    // The temporary QDebug writes into the string and is gone at the end of the statement, so the
    // text is complete when it is logged below.
    QString error;
    QDebug(&error) << q.lastError();
    qWarning().noquote() << error.trimmed();
    qWarning().noquote() << q.lastQuery();
    return false;
}

// Both setters ask this before opening a connection. Id 0 stands for no company and is refused
// without a log line.
bool storable(uint idCloudSociete, const QString& preferences)
{
    if (idCloudSociete == 0)
        return false;
    // A failed cloud read must not become the company's preferences.
    if (preferences == kReadError) {
        qWarning() << "-> db : preferences not stored: the text is the cloud read failure";
        return false;
    }
    return true;
}

void prepareReplace(QSqlQuery& q, uint idCloudSociete, const QString& preferences)
{
    // REPLACE overwrites the row having the same unique key, and the text is stored whole. A
    // caller changing one preference must therefore pass the complete string, or the other keys
    // are lost.
    q.prepare(QStringLiteral("REPLACE INTO societeData (idSociete, preferences)"
                             " VALUES (:idSociete, :preferences)"));
    q.bindValue(QStringLiteral(":idSociete"), idCloudSociete);
    q.bindValue(QStringLiteral(":preferences"), preferences);
}

void prepareSelect(QSqlQuery& q, uint idCloudSociete)
{
    q.prepare(QStringLiteral("SELECT preferences FROM societeData WHERE idSociete = :idSociete"));
    q.bindValue(QStringLiteral(":idSociete"), idCloudSociete);
}

} // namespace

// A failed read and a company without a row both give an empty string; only the log tells them
// apart.
QString SQL_tools::getProsthesistPreferencesLocal(uint idCloudSociete)
{
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    prepareSelect(q, idCloudSociete);
    if (execLogged(q) && q.next())
        return q.value(0).toString();
    return QString();
}

// Keeps three outcomes apart: "error" when the cloud could not be reached or read, an empty string
// when the company has no row, and otherwise the stored text. Callers must test for "error" before
// using the text as preferences.
QString SQL_tools::getProsthesistPreferencesCloud(uint idCloudSociete)
{
    PoolConnections pool(this);
    CloudSession cloud(this, true);
    if (!cloud)
        return kReadError;
    QSqlQuery q(cloud.db());
    prepareSelect(q, idCloudSociete);
    if (!execLogged(q))
        return kReadError;
    return q.next() ? q.value(QStringLiteral("preferences")).toString() : QString();
}

bool SQL_tools::setProsthesistPreferencesLocal(uint idCloudSociete, QString preferences)
{
    if (!storable(idCloudSociete, preferences))
        return false;
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    prepareReplace(q, idCloudSociete, preferences);
    return execLogged(q);
}

// False covers refused input, an unreachable cloud and a failed statement alike.
bool SQL_tools::setProsthesistPreferencesCloud(uint idCloudSociete, QString preferences)
{
    if (!storable(idCloudSociete, preferences))
        return false;
    PoolConnections pool(this);
    CloudSession cloud(this);
    if (!cloud)
        return false;
    QSqlQuery q(cloud.db());
    prepareReplace(q, idCloudSociete, preferences);
    return execLogged(q);
}

// Asks the local copy only, so the answer needs no cloud connection and follows what
// setProsthesistPreferencesLocal last stored. The entry looked for is "prefTeethNumberChart:US".
bool SQL_tools::isUSNumberChart(uint idCloudSociete)
{
    return LabPreferences::has(getProsthesistPreferencesLocal(idCloudSociete),
                               QStringLiteral("prefTeethNumberChart"), QStringLiteral("US"));
}

// Each pair holds the local id first and the cloud id second. A failed query gives an empty list,
// the same answer as no waiting order.
QList<QPair<uint, uint>> SQL_tools::getProsthesistNonAcceptedFiches(uint idCloudSocieteLab)
{
    PoolConnections pool(this);
    QList<QPair<uint, uint>> orders;
    QSqlQuery q(localDb());
    // State 1 with a cloud id is what update_fiche_to_avancement_1 leaves in the local record. The
    // condition on idCloudUser2 keeps the orders that have no second user yet.
    q.prepare(QStringLiteral("SELECT idFiche, idCloudFiche FROM fiche WHERE idCloudFiche > 0"
                             " AND avancement = 1 AND send = 1 AND idCloudUser2 = 0"
                             " AND idCloudSociete2 = :idLab"));
    q.bindValue(QStringLiteral(":idLab"), idCloudSocieteLab);
    if (!execLogged(q))
        return orders;
    while (q.next())
        orders.append(qMakePair(q.value(0).toUInt(), q.value(1).toUInt()));
    return orders;
}
