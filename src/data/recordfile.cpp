#include "recordfile.h"

#include "sql_tools.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace RecordFile {

bool execText(QSqlQuery& query, const QString& sql)
{
    return SQL_tools::execKeyed(query, sql);
}

Copy copyToNewFile(const QString& from, const QString& to)
{
    const QFileInfo target(to);
    if (target.exists() || target.isSymLink())
        return Copy::Exists;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Record file: cannot read" << from << ":" << in.errorString();
        return Copy::Failed;
    }
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFileInfo(to).exists() || QFileInfo(to).isSymLink())
            return Copy::Exists;
        qWarning().noquote() << "Record file: cannot create" << to << ":" << out.errorString();
        return Copy::Failed;
    }
    QByteArray chunk;
    bool ok = true;
    while (ok && !in.atEnd()) {
        chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            ok = false;
        else if (out.write(chunk) != chunk.size())
            ok = false;
    }
    ok = ok && out.flush();
    out.close();
    if (!ok || out.error() != QFileDevice::NoError) {
        qWarning().noquote() << "Record file: copy to" << to << "failed:" << out.errorString();
        out.remove();
        return Copy::Failed;
    }
    return Copy::Ok;
}

SessionVariables::SessionVariables(SQL_tools* tools, const QList<QPair<QString, QVariant>>& values)
    : m_tools(tools)
{
    for (const auto& v : values)
        m_names << v.first;
    m_ok = tools->setSessionVariables(values);
}

SessionVariables::~SessionVariables()
{
    QList<QPair<QString, QVariant>> cleared;
    for (const QString& name : m_names)
        cleared << qMakePair(name, QVariant()); // NULL
    m_tools->setSessionVariables(cleared);
}

} // namespace RecordFile
