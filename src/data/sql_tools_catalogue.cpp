// Cloud catalogues (shade guides, notifications, changelog, software versions) and the logs
// every installation writes back (damaged data, installs, the last device per company).

#include "sql_tools.h"

#include "poolconnection.h"

#include <tovik_globals.h>

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSqlError>
#include <QSqlRecord>

namespace {

// A date-time column as the service wrote it: UTC.
QDateTime utc(const QVariant& value)
{
    // toDateTime() yields a local-time value although the column holds UTC. setTimeSpec relabels
    // it without moving the clock: 10:00 stays 10:00 and becomes 10:00 UTC, whereas toUTC() would
    // shift it by the computer's offset.
    QDateTime dt = value.toDateTime();
    // A NULL or unreadable column gives an invalid date-time, which goes back unchanged for the
    // caller to test with isValid().
    if (dt.isValid())
        dt.setTimeSpec(Qt::UTC);
    return dt;
}

// The version numbers are compared by the server as text with five decimals ("1.20100").
QString versionText(double version)
{
    // Rounding to five decimals also removes the noise of a float widened to double: 1.2f becomes
    // 1.2000000477 as a double, but is sent as "1.20000", so that it equals the stored text.
    return QString::number(version, 'f', 5);
}

// Qt's connection names are global to the process, and adding a name that exists replaces its
// connection. The atomic counter gives each device log call a name of its own, even when two
// threads call at once.
QAtomicInteger<quint64> s_deviceLogConnections;

} // namespace

// Each guide becomes four texts in a fixed order: id, version, name, date. An empty list stands
// for an empty catalogue as well as for a missing connection or a failed query.
QList<QStringList> SQL_tools::getShadeGuideList()
{
    PoolConnections pool(this);
    QList<QStringList> guides;
    CloudSession cloud(this);
    if (!cloud)
        return guides;
    // Declared after the session, so it is destroyed first: the query must not outlive the
    // connection it reads from. The other catalogue readers keep the same order.
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral("SELECT idShadeGuide, version, nom, date FROM shadeGuides"));
    if (!exec(q))
        return guides;
    while (q.next()) {
        // Callers rely on the positions in this list, so a new column belongs at the end. A NULL
        // date becomes an empty text.
        guides.append({QString::number(q.value(0).toInt()), QString::number(q.value(1).toInt()),
                       q.value(2).toString(),
                       q.value(3).toDate().toString(QStringLiteral("yyyy-MM-dd"))});
    }
    return guides;
}

// An empty array means no connection, a failed query, an unknown id or a guide without data; the
// caller cannot tell these apart.
QByteArray SQL_tools::getShadeGuideData(int idShadeGuide)
{
    PoolConnections pool(this);
    CloudSession cloud(this);
    if (!cloud)
        return QByteArray();
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral("SELECT data FROM shadeGuides WHERE idShadeGuide = :id LIMIT 1"));
    q.bindValue(QStringLiteral(":id"), idShadeGuide);
    if (exec(q) && q.next())
        return q.value(0).toByteArray();
    return QByteArray();
}

// Picks the language of the texts asked from the cloud. "de_DE" is cut to "de", which is kept if
// langFolder holds an entry such as "de.qm" or a folder "de"; otherwise the answer is "en". French
// is accepted without looking at the folder.
QString SQL_tools::catalogueLanguage(const QString& localeName, const QString& langFolder)
{
    // A name without an underscore, such as "C", comes through whole.
    const QString language = localeName.section(QLatin1Char('_'), 0, 0);
    if (language == QLatin1String("fr"))
        return language;
    // A missing folder gives an empty list, hence English.
    const QFileInfoList entries =
        QDir(langFolder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        if (entry.baseName() == language)
            return language;
    return QStringLiteral("en");
}

QString SQL_tools::catalogueLanguage()
{
    // The folder is taken beside the executable, so the result does not depend on the working
    // directory.
    return catalogueLanguage(QLocale::system().name(),
                             QCoreApplication::applicationDirPath() + QStringLiteral("/lang/"));
}

QList<SQL_tools::CloudNotification> SQL_tools::getCloudNotificationList()
{
    PoolConnections pool(this);
    QList<CloudNotification> notifications;
    // Settled before the cloud session opens, so the folder is not scanned while a connection is
    // held.
    const QString lang = catalogueLanguage();
    CloudSession cloud(this);
    if (!cloud)
        return notifications;
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral("SELECT idNotification, type, creationDate, message, url"
                             " FROM notification WHERE lang = :lang ORDER BY creationDate ASC"));
    q.bindValue(QStringLiteral(":lang"), lang);
    if (!exec(q))
        return notifications;
    while (q.next())
        notifications.append(notificationOfRow(q.record()));
    return notifications;
}

// Columns are read by name, so their order in the SELECT is free. A column left out of the SELECT
// would give 0 or an empty text instead of an error.
SQL_tools::CloudNotification SQL_tools::notificationOfRow(const QSqlRecord& row)
{
    CloudNotification n;
    n.idNotification = row.value(QStringLiteral("idNotification")).toInt();
    n.type = row.value(QStringLiteral("type")).toString();
    n.creationDate = utc(row.value(QStringLiteral("creationDate")));
    n.message = row.value(QStringLiteral("message")).toString();
    n.url = QUrl(row.value(QStringLiteral("url")).toString());
    return n;
}

SQL_tools::CloudChangelogEntry SQL_tools::changelogEntryOfRow(const QSqlRecord& row)
{
    CloudChangelogEntry e;
    e.idChangelog = row.value(QStringLiteral("idChangelog")).toInt();
    e.content = row.value(QStringLiteral("content")).toString();
    e.version = row.value(QStringLiteral("version")).toFloat();
    e.date = utc(row.value(QStringLiteral("dateCreation")));
    return e;
}

// Returns the entries up to and including this program's version, newest first: at version 1.2 the
// list holds 1.2 and 1.1, but not 1.3.
QList<SQL_tools::CloudChangelogEntry> SQL_tools::getCloudChangelogList()
{
    PoolConnections pool(this);
    QList<CloudChangelogEntry> entries;
    const QString lang = catalogueLanguage();
    CloudSession cloud(this);
    if (!cloud)
        return entries;
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral("SELECT idChangelog, content, version, dateCreation, lang"
                             " FROM changelog WHERE lang = :lang AND version <= :version"
                             " ORDER BY version DESC"));
    q.bindValue(QStringLiteral(":lang"), lang);
    // Must go through versionText, since the comparison works on the five-decimal form.
    q.bindValue(QStringLiteral(":version"), versionText(Tovik_Globals::COMMERCIAL_VERSION));
    if (!exec(q))
        return entries;
    while (q.next())
        entries.append(changelogEntryOfRow(q.record()));
    return entries;
}

// Fetches the versions newer than the running one, in the order of their ids. An empty map also
// covers an unknown running version, a missing connection and a failed query.
SqlColumnMap SQL_tools::getSoftwareUpdateInfo()
{
    PoolConnections pool(this);
    const float version = runningVersion();
    qDebug().noquote() << QStringLiteral("ChromalyneVersion ") + versionText(version);
    // -1 is exact in a float, so the equality test holds. Without this exit, every published
    // version would count as newer than "-1.00000" and be offered as an update.
    if (version == -1.0f) {
        qDebug() << "Updater problem, version is at default -1";
        return {};
    }
    CloudSession cloud(this, true);
    if (!cloud)
        return {};
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral("SELECT * FROM Logiciel_version WHERE numero_version > :version"
                             " ORDER BY idVersion ASC"));
    q.bindValue(QStringLiteral(":version"), versionText(version));
    if (!exec(q))
        return {};
    return formatting(q);
}

// Best effort: without a connection the report is dropped, and a failed insert is not passed on to
// the caller.
void SQL_tools::logErrorCloud(const int& errorNumber, const QString& type,
                              const QString& description, const QByteArray& data)
{
    PoolConnections pool(this);
    CloudSession cloud(this);
    if (!cloud)
        return;
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral("INSERT INTO log (errorNumber, type, description, data)"
                             " VALUES (:errorNumber, :type, :description, :data)"));
    q.bindValue(QStringLiteral(":errorNumber"), errorNumber);
    q.bindValue(QStringLiteral(":type"), type);
    q.bindValue(QStringLiteral(":description"), description);
    q.bindValue(QStringLiteral(":data"), data);
    exec(q);
}

void SQL_tools::logSoftwareInstall(QString login, QString installType)
{
    PoolConnections pool(this);
    qDebug().noquote() << "Logging intall - type :" << installType;
    CloudSession cloud(this, true);
    if (!cloud)
        return;
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral(
        "INSERT INTO installLog (login, installType, installDatetime, compileTime,"
        " commercialVersion, internalVersion, aditionalInformation) VALUES (:login, :installType,"
        " :installDatetime, :compileTime, :commercialVersion, :internalVersion, :info)"));
    q.bindValue(QStringLiteral(":login"), login);
    q.bindValue(QStringLiteral(":installType"), installType);
    q.bindValue(QStringLiteral(":installDatetime"), QDateTime::currentDateTime());
    // The preprocessor joins these literals into one text, fixed when this source file is
    // compiled. Rebuilding other files alone does not change it.
    q.bindValue(QStringLiteral(":compileTime"), QStringLiteral(__DATE__ " " __TIME__));
    q.bindValue(QStringLiteral(":commercialVersion"), double(Tovik_Globals::COMMERCIAL_VERSION));
    q.bindValue(QStringLiteral(":internalVersion"), Tovik_Globals::INTERNAL_VERSION);
    q.bindValue(QStringLiteral(":info"), Tovik_Globals::OS_NAME);
    exec(q);
}

// Keeps the last device seen for a login: the row is counted first, then updated if it exists or
// inserted if there is none.
void SQL_tools::logChromalyneToLogin(QString serialNumber, QString firmwareVersion)
{
    // Both values are needed, or a half-read device would overwrite a complete entry.
    if (serialNumber.isEmpty() || firmwareVersion.isEmpty())
        return;
    const QString login = getId();
    qDebug().noquote() << "Logging chromalyne to login" << login;

    // A connection of this call alone: it may run on any thread, beside any other operation.
    const QString name =
        QStringLiteral("cloudDeviceLog") + QString::number(++s_deviceLogConnections);
    {
        // db and its queries live in this inner block because removeDatabase() below requires that
        // no copy of the connection and no query on it remain.
        QSqlDatabase db = addCloudConnection(name);
        if (openCloud(db)) {
            QSqlQuery count(db);
            count.prepare(QStringLiteral(
                "SELECT COUNT(*) AS count FROM chromalyneToLogin WHERE login = :login"));
            count.bindValue(QStringLiteral(":login"), login);
            // A failed count must not pass for zero, which would insert a second row for the
            // login.
            if (!exec(count) || !count.next()) {
                qWarning() << "-> db : device per login not counted, nothing written";
            } else {
                QSqlQuery q(db);
                if (count.value(QStringLiteral("count")).toLongLong() == 1) {
                    q.prepare(
                        QStringLiteral("UPDATE chromalyneToLogin SET qySerialNumber = :serial,"
                                       " qyEmbeddedVersion = :firmware WHERE login = :login"));
                } else {
                    q.prepare(QStringLiteral(
                        "INSERT INTO chromalyneToLogin (login, qySerialNumber, qyEmbeddedVersion)"
                        " VALUES (:login, :serial, :firmware)"));
                }
                // Both statements use the same three placeholders, so one set of bindings serves
                // either.
                q.bindValue(QStringLiteral(":login"), login);
                q.bindValue(QStringLiteral(":serial"), serialNumber);
                q.bindValue(QStringLiteral(":firmware"), firmwareVersion);
                qDebug().noquote() << q.lastQuery();
                exec(q);
            }
            // count is still in scope here, so it is emptied by hand to release its result before
            // the connection closes; q has already ended with its own block.
            count = QSqlQuery();
            closeCloud(db);
        }
    }
    // Runs even if the connection never opened, so that no used name stays registered.
    QSqlDatabase::removeDatabase(name);
}
