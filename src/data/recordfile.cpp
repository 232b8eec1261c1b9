#include "recordfile.h"

#include "fichecolumns.h"
#include "safepath.h"
#include "sql_tools.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

namespace RecordFile {

bool execText(QSqlQuery& query, const QString& sql)
{
    return SQL_tools::execKeyed(query, sql);
}

QString fittedName(QString label, const QString& suffix)
{
    while (!label.isEmpty() && (label + suffix).toUtf8().size() > SafePath::MAX_NAME_BYTES)
        label.chop(1);
    return label + suffix;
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

ExchangeFile::ExchangeFile(SQL_tools* tools, const char* what)
{
    const QString folder = tools->exchangeFolder();
    if (folder.isEmpty())
        return;
    m_path = folder + QLatin1Char('/') + QLatin1String(what) + QLatin1Char('-')
             + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp");
    m_literal = tools->exchangeFileLiteral(m_path);
    if (m_literal.isEmpty())
        qWarning() << "Record file: unusable exchange folder" << folder;
}

ExchangeFile::~ExchangeFile()
{
    if (!m_path.isEmpty() && QFileInfo::exists(m_path))
        QFile::remove(m_path);
}

bool loadLines(QSqlDatabase db, const QString& literal, const QMap<int, QString>& fixed, int* rows)
{
    QStringList set;
    for (int i = 1; i < FicheColumns::LOCAL_COUNT; ++i) { // 0, idFiche: a new id
        const QString column = QLatin1String(FicheColumns::LOCAL[i]);
        const auto value = fixed.constFind(i);
        set << column + QStringLiteral(" = ")
                   + (value != fixed.constEnd() ? *value : SQL_tools::recordFileDecrypt(i));
    }
    // The file's bytes reach the variables unchanged: the fields are binary.
    QSqlQuery load(db);
    if (!execText(load, QStringLiteral("LOAD DATA INFILE ") + literal
                            + QStringLiteral(" INTO TABLE fiche CHARACTER SET binary ")
                            + SQL_tools::recordFileVariables() + QStringLiteral(" SET ")
                            + set.join(QStringLiteral(", "))))
        return false;
    if (rows)
        *rows = load.numRowsAffected();
    return true;
}

} // namespace RecordFile
