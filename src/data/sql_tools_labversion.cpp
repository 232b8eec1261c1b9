#include "poolconnection.h"
#include "sql_tools.h"

#include <QSqlQuery>
#include <QVariant>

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
    bool isNumber = false;
    const float version = q.value(0).toFloat(&isNumber);
    if (found)
        *found = isNumber;
    return isNumber ? version : 0;
}
