/*
 * Reads the version stored for one cloud company and, through the optional found flag, lets the
 * caller tell a stored 0 from a missing company, a failed read or a value that is no number.
 */
#include "poolconnection.h"
#include "sql_tools.h"

#include <QSqlQuery>
#include <QVariant>

#include <cmath>

float SQL_tools::getSocieteVersionCloud(uint idSocieteCloud, bool* found)
{
    if (found)
        *found = false;
    PoolConnections pool(this);
    CloudSession cloud(this);
    if (!cloud)
        return 0;
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral("SELECT version FROM societe WHERE idSocieteCloud = :id"));
    q.bindValue(QStringLiteral(":id"), idSocieteCloud);
    if (!exec(q) || !q.next())
        return 0;
    return versionOfRow(q.value(0), found);
}

float SQL_tools::versionOfRow(const QVariant& value, bool* found)
{
    bool isNumber = false;
    // The text "2.5" gives 2.5 with the flag true, "abc" gives 0 with it false.
    const float version = value.toFloat(&isNumber);
    // "nan" and "inf" read as numbers, and no version comparison holds with them.
    isNumber = isNumber && std::isfinite(version);
    if (found)
        *found = isNumber;
    return isNumber ? version : 0;
}
