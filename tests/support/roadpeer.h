#pragma once

// The common ground of the programs that each keep one installation for a two-installation
// road test: its own HOME, its own local database server from BDD.zip (DbFixture), the shared
// cloud test server and object store. The peer reads one command per line on standard input
// (fields separated by tabs) and answers each with one line of JSON on standard output;
// diagnostics go to standard error. Header only: it needs the database fixture.

#include <dbfixture.h>
#include <fichefixture.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>
#include <iostream>
#include <string>

namespace RoadPeer {

inline void reply(const QJsonObject& o)
{
    std::cout << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString() << std::endl;
}

inline QJsonObject failure(const QString& why)
{
    return QJsonObject{{"ok", false}, {"error", why}};
}

inline QJsonArray toJson(const QList<uint>& l)
{
    QJsonArray a;
    for (uint v : l)
        a << double(v);
    return a;
}

// Every local case, in id order; dates as the server prints them, blobs as "md5:size".
inline QJsonObject rows(DbFixture& fx)
{
    QSqlQuery q(fx.local());
    if (!q.exec("SELECT *, CAST(date_creation AS CHAR) AS t_date_creation, CAST(date_modif AS CHAR) AS"
                " t_date_modif, CAST(dateDeliver AS CHAR) AS t_dateDeliver FROM fiche ORDER BY idFiche"))
        return failure("rows");
    QJsonArray all;
    while (q.next()) {
        const QSqlRecord r = q.record();
        QJsonObject row;
        for (const QString& c : FicheFixture::localColumns()) {
            const QVariant v = r.value(c);
            if (c == "date_creation" || c == "date_modif" || c == "dateDeliver") {
                const QVariant s = r.value("t_" + c);
                row[c] = s.isNull() ? QJsonValue() : QJsonValue(s.toString());
            } else if (v.isNull()) {
                row[c] = QJsonValue();
            } else if (v.type() == QVariant::ByteArray) {
                const QByteArray bytes = v.toByteArray();
                row[c] = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()) + ':'
                         + QString::number(bytes.size());
            } else {
                row[c] = v.toString();
            }
        }
        all << row;
    }
    return QJsonObject{{"ok", true}, {"rows", all}};
}

// Says whether the installation is ready (with the server's own logs when it is not), then
// answers command lines until "quit" or the end of the input. Returns the exit code.
inline int serve(DbFixture& fx, const std::function<QJsonObject(const QStringList&)>& run)
{
    if (!fx.ok() || !fx.cloudOk()) {
        // The server's logs say why it did not start; they go with the temporary HOME.
        QString logs;
        for (const char* name : {"install.log", "mysqld.err"}) {
            QFile f(fx.bddFolder() + '/' + name);
            if (f.open(QIODevice::ReadOnly))
                logs += QString("\n--- %1:\n").arg(name) + QString::fromUtf8(f.readAll().right(4000));
        }
        reply(QJsonObject{{"ready", false}, {"error", (fx.ok() ? fx.cloudError() : fx.error()) + logs}});
        return 1;
    }
    reply(QJsonObject{
        {"ready", true}, {"port", fx.localPort()}, {"utcOffset", QDateTime::currentDateTime().offsetFromUtc()}});
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList c = QString::fromStdString(line).split('\t');
        if (c.value(0) == "quit")
            break;
        reply(run(c));
    }
    return 0;
}

} // namespace RoadPeer
