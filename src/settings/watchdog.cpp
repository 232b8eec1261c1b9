/*
 * Compares a user's cloud orders with the local rows on a worker thread while the account data
 * stays on the interface thread. go() ticks and asks for a snapshot; WatchDogFeed::refresh() fills
 * it on the feed's thread and wakes the waiter through the mutex, condition and generation counter
 * in Shared. When a check is due, checkCloud() opens two private connections from that snapshot,
 * loads both row sets, compares them in two passes and emits the icon and total signals. The
 * connections are removed only after the handles and queries using them are gone.
 */
#include "watchdog.h"

#include <cloudpassword.h>
#include <datasettings.h>
#include <societe.h>
#include <sql_tools.h>
#include <utilisateur.h>

#include <QDeadlineTimer>
#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVector>

const char* const watchDog::CLOUD_CONNECTION = "cloudtmpWatcherFiche";
const char* const watchDog::LOCAL_CONNECTION = "localtmpWatcherFiche";
const char* const watchDog::ICON_FETCHED = ":/Icon/icon/cloud2.png";
const char* const watchDog::ICON_TAKEN = ":/Icon/icon/cloud3.png";

namespace {

// The cloud id of a record that came from an export file.
const uint kImportedRecord = 4294967294u;

// Only the number of rows returned is used: orders addressed to the company that no user there has
// taken and that are still unsent.
const char* const kNewOrdersSql =
    "SELECT idFicheCloud FROM fiche WHERE ( idCloudSociete2 = :idCloudSociete AND idCloudUser2 = 0"
    "   AND send = 0)";
// The column order must match the indexes read into LocalRow. Rows without a cloud id are left
// out, since they have nothing to be compared with.
const char* const kLocalSetSql =
    "SELECT idCloudFiche,avancement,idFiche,send,idCloudUser2 FROM fiche WHERE (send <> 2 AND ( "
    "idCloudSociete =:idCloudSociete OR idCloudSociete2 =:idCloudSociete  )AND  ( "
    "idCloudUser1=:idCloudUser OR idCloudUser2=:idCloudUser) AND idCloudFiche > 0 )";
// States 3 and 4 are dropped when the user is idCloudUser1 but kept when the user is idCloudUser2.
// The second pass of checkCloud() has to allow for the dropped ones.
const char* const kCloudSetSql =
    "SELECT idFicheCloud,avancement,send,idCloudUser2 FROM fiche WHERE (  ( idCloudSociete = "
    ":idCloudSociete OR idCloudSociete2 =:idCloudSociete  )AND ( ( idCloudUser1=:idCloudUser AND "
    "avancement !=3 AND avancement !=4 ) OR idCloudUser2=:idCloudUser) ) ";

struct LocalRow
{
    uint idCloudFiche, avancement, idFiche, send, idCloudUser2;
};
struct CloudRow
{
    uint idFicheCloud, avancement, send, idCloudUser2;
};

// The second arg() call replaces both %2 markers, so reads and writes share one limit. With the
// present constants all three values are 5 seconds.
QString timeoutOptions()
{
    return QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;"
                          "MYSQL_OPT_WRITE_TIMEOUT=%2")
        .arg(watchDog::CONNECT_TIMEOUT_S)
        .arg(watchDog::IO_TIMEOUT_S);
}

// Runs a prepared SELECT; a failure logs the error, then the statement, and reads as no row.
template <typename Row, typename Read>
QVector<Row> selectRows(QSqlQuery& q, Read read)
{
    QVector<Row> rows;
    if (!q.exec()) {
        qWarning().noquote() << "WatchDog :" << q.lastError().text();
        qWarning().noquote() << q.lastQuery();
        return rows;
    }
    while (q.next())
        rows.append(read(q));
    return rows;
}

// The inner block destroys the handle before removeDatabase(), because Qt warns and leaves queries
// unusable when a connection is removed while still in use. Passing false fetches the connection
// without opening it.
void closeAndRemove(const QString& name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        while (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

watchDog::watchDog(SQL_tools* sql, utilisateur* user, societe* company)
    : m_shared(std::make_shared<Shared>())
{
    // The feed gets no parent, so moving this object to a worker thread leaves the feed on the
    // thread that made it. The refresh that follows gives the first reader real values instead of
    // defaults.
    m_feed = new WatchDogFeed(sql, user, company, m_shared);
    m_feed->refresh();
}

// The feed holds its own shared_ptr to Shared, so a refresh that runs before a deferred deletion
// still writes to live memory.
watchDog::~watchDog()
{
    // The feed belongs to the interface thread, where this object was made.
    if (QThread::currentThread() == m_feed->thread())
        delete m_feed;
    else
        m_feed->deleteLater();
}

watchDog::Snapshot watchDog::snapshot() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->snapshot;
}

watchDog::Snapshot watchDog::freshSnapshot()
{
    // On the feed's own thread the refresh is called directly. Waiting here would block the event
    // loop that has to deliver the queued call, so the wait could only time out.
    if (QThread::currentThread() == m_feed->thread()) {
        m_feed->refresh();
        return snapshot();
    }
    // The lock is held from reading the generation until wait() releases it. A refresh cannot slip
    // in between and have its wake-up missed.
    QMutexLocker lock(&m_shared->mutex);
    const quint64 asked = m_shared->generation;
    QMetaObject::invokeMethod(m_feed, "refresh", Qt::QueuedConnection);
    QDeadlineTimer deadline(SNAPSHOT_WAIT_MS);
    // Testing the generation again guards against spurious wake-ups, and the single deadline
    // bounds the total wait however many there are. On a time-out the previous snapshot is
    // returned.
    while (m_shared->generation == asked)
        if (!m_shared->refreshed.wait(&m_shared->mutex, deadline))
            break;
    return m_shared->snapshot;
}

// Call this directly from another thread: go() does not return to its event loop while the flag is
// set, so a call queued to that thread would not be delivered in time. The loop sees the change at
// its next test.
void watchDog::stopRunning()
{
    running.store(false);
}

void watchDog::go()
{
    // The timer starts with the loop, so the first check comes only after a full interval: with
    // 300000 ms, an elapsed time of 300000 still waits and 300001 is due.
    m_checkTimer.start();
    while (running.load()) {
        const Snapshot s = freshSnapshot();
        // Waiting here does not restart the timer. If the interval ran out while the cloud was
        // busy or nobody was logged in, the check starts on the first tick that finds both
        // conditions clear.
        if (m_checkTimer.elapsed() <= m_checkIntervalMs.load() || s.cloudBusy || s.idUser == -1) {
            QThread::msleep(TICK_MS);
            continue;
        }
        // Counted before checkCloud() adds its own two connections. A third registered name puts
        // the check off by a whole interval, because the timer is restarted.
        const QStringList names = QSqlDatabase::connectionNames();
        if (names.size() > MAX_OTHER_CONNECTIONS) {
            qDebug() << "watchdog cancel for threading secrity";
            qDebug().noquote() << names.join(QLatin1Char(' '));
            m_checkTimer.restart();
            QThread::msleep(TICK_MS);
            continue;
        }
        // The timer restarts only when both connections opened, so an unreachable server is tried
        // again after one tick rather than after the full interval.
        const Counts counts = checkCloud();
        if (counts.ran)
            m_checkTimer.restart();
        QThread::msleep(TICK_MS);
    }
    qDebug() << "WatchDog : Coupure du WatchDog...";
}

watchDog::Counts watchDog::checkCloud()
{
    Counts n;
    // go() has just refreshed the snapshot, so the worker reuses it; a call on the interface
    // thread takes a new one.
    const Snapshot s = QThread::currentThread() == m_feed->thread() ? freshSnapshot() : snapshot();
    qDebug().noquote() << "watchDog time" << m_checkTimer.elapsed() << "ms";
    qDebug() << "WatchDog : Verification des mise a jour sur le cloud";
    const uint idCloudSociete = s.idCloudSociete;
    const uint idCloudUser = s.idCloudUser;

    const QString cloudName = QLatin1String(CLOUD_CONNECTION);
    const QString localName = QLatin1String(LOCAL_CONNECTION);
    {
        // Both handles and the queries on them live inside this block, so they are destroyed
        // before closeAndRemove() runs below.
        QSqlDatabase cloud = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), cloudName);
        QSqlDatabase local = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), localName);
        cloud.setHostName(s.cloudHost);
        cloud.setDatabaseName(s.cloudDatabase);
        cloud.setPort(s.cloudPort);
        cloud.setUserName(s.login);
        cloud.setPassword(s.cloudPassword);
        // The separator is added only when there are TLS options to join, so the string does not
        // start with an empty entry.
        QString options = SQL_tools::cloudTlsOptions();
        options += (options.isEmpty() ? QString() : QStringLiteral(";")) + timeoutOptions();
        cloud.setConnectOptions(options);

        // A numeric address makes the client use TCP and the port set below; on Unix, MySQL
        // clients take "localhost" to mean the local socket.
        local.setHostName(QStringLiteral("127.0.0.1"));
        local.setPort(DataSettings::localPort());
        local.setDatabaseName(QStringLiteral("hueward"));
        local.setUserName(QStringLiteral("Hueward"));
        local.setPassword(DataSettings::localPassword());
        local.setConnectOptions(timeoutOptions());

        // The local connection is tried only after the cloud one opened. If either fails, ran
        // stays false and nothing is compared.
        if (!SQL_tools::openConnection(cloud)) {
            qDebug() << "WatchDog : cloud unreachable";
        } else if (!SQL_tools::openConnection(local)) {
            qDebug() << "WatchDog : local database unreachable";
        } else {
            n.ran = true;
            QSqlQuery fresh(cloud);
            fresh.prepare(QLatin1String(kNewOrdersSql));
            fresh.bindValue(QStringLiteral(":idCloudSociete"), idCloudSociete);
            n.newOrMoved = uint(
                selectRows<uint>(fresh, [](QSqlQuery& q) { return q.value(0).toUInt(); }).size());

            QSqlQuery ql(local);
            ql.prepare(QLatin1String(kLocalSetSql));
            ql.bindValue(QStringLiteral(":idCloudUser"), idCloudUser);
            ql.bindValue(QStringLiteral(":idCloudSociete"), idCloudSociete);
            const QVector<LocalRow> localSet = selectRows<LocalRow>(ql, [](QSqlQuery& q) {
                return LocalRow{q.value(0).toUInt(), q.value(1).toUInt(), q.value(2).toUInt(),
                                q.value(3).toUInt(), q.value(4).toUInt()};
            });
            QSqlQuery qc(cloud);
            qc.prepare(QLatin1String(kCloudSetSql));
            qc.bindValue(QStringLiteral(":idCloudUser"), idCloudUser);
            qc.bindValue(QStringLiteral(":idCloudSociete"), idCloudSociete);
            const QVector<CloudRow> cloudSet = selectRows<CloudRow>(qc, [](QSqlQuery& q) {
                return CloudRow{q.value(0).toUInt(), q.value(1).toUInt(), q.value(2).toUInt(),
                                q.value(3).toUInt()};
            });

            // First pass: every cloud row against the local rows.
            for (const CloudRow& c : cloudSet) {
                // matched means a local row with this id was found and the cloud was not ahead of
                // it; stopped means the order was already counted as new or moved. Either one
                // keeps it out of takenElsewhere.
                bool matched = false;
                bool stopped = false;
                for (const LocalRow& l : localSet) {
                    if (l.idCloudFiche != c.idFicheCloud)
                        continue;
                    // The update changes the database but not localSet, so l.send is still 0 for
                    // the next test. An order both fetched and taken since the last check gets the
                    // fetched icon now and the taken icon at a later check.
                    if (l.send == 0 && c.send != 0) {
                        QSqlQuery u(local);
                        u.prepare(QStringLiteral(
                            "UPDATE fiche set send=1 where idCloudFiche = :idCloudFiche"));
                        u.bindValue(QStringLiteral(":idCloudFiche"), c.idFicheCloud);
                        if (u.exec())
                            emit FicheUIsetIcon(l.idFiche, QIcon(QLatin1String(ICON_FETCHED)));
                    }
                    if (l.send != 0 && l.idCloudUser2 == 0 && c.idCloudUser2 != 0) {
                        QSqlQuery u(local);
                        u.prepare(QStringLiteral("UPDATE fiche set idCloudUser2=:idCloudUser2 "
                                                 "where idCloudFiche = :idCloudFiche"));
                        u.bindValue(QStringLiteral(":idCloudUser2"), c.idCloudUser2);
                        u.bindValue(QStringLiteral(":idCloudFiche"), c.idFicheCloud);
                        if (u.exec())
                            emit FicheUIsetIcon(l.idFiche, QIcon(QLatin1String(ICON_TAKEN)));
                    }
                    // This case is not "ahead" by the test below, so the row also ends as matched
                    // and adds to one counter only.
                    if (c.avancement == 1 && l.avancement == 2)
                        ++n.sentShipped;
                    // Cloud state 2 against local 1 counts here, and so does cloud 0 against local
                    // 1, a step back. Cloud 1 against local 2 does not; it was counted just above.
                    if (c.avancement > l.avancement || (c.avancement == 0 && l.avancement == 1)) {
                        ++n.newOrMoved;
                        stopped = true;
                        break;
                    }
                    matched = true;
                }
                // Reached with no usable local row: an order in state 0 or 1 held by this user
                // counts, while one in state 2, 3 or 4 does not.
                if (!stopped && !matched && c.avancement != 2 && c.avancement != 3
                    && c.avancement != 4 && c.idCloudUser2 == idCloudUser)
                    ++n.takenElsewhere;
            }

            // Second pass: every local row against the cloud rows.
            for (const LocalRow& l : localSet) {
                bool found = false;
                for (const CloudRow& c : cloudSet) {
                    if (c.idFicheCloud == l.idCloudFiche) {
                        found = true;
                        break;
                    }
                }
                // Local rows in states 3 and 4 may be absent merely because the cloud SELECT
                // filters those states, and imported records carry a marker instead of a real
                // cloud id. Neither is an orphan.
                if (!found && l.avancement != 3 && l.avancement != 4
                    && l.idCloudFiche != kImportedRecord) {
                    qDebug().noquote() << QString(90, QLatin1Char('!'));
                    ++n.localOrphans;
                }
            }
        }
    }
    closeAndRemove(cloudName);
    closeAndRemove(localName);
    // Leaving before the signal keeps a failed connection from being reported as zero changes.
    if (!n.ran)
        return n;

    qDebug().noquote() << "WatchDog :" << n.newOrMoved << n.sentShipped << n.localOrphans
                       << n.takenElsewhere;
    emit setIconFicheOnCloud(int(n.total()));
    return n;
}

// The three objects are held through QPointer, which turns null when one is destroyed; refresh()
// then publishes a snapshot without a user.
WatchDogFeed::WatchDogFeed(SQL_tools* sql, utilisateur* user, societe* company,
                           std::shared_ptr<watchDog::Shared> shared)
    : m_sql(sql)
    , m_user(user)
    , m_company(company)
    , m_shared(std::move(shared))
{}

void WatchDogFeed::refresh()
{
    // The defaults stand when an object is gone: idUser stays -1, which makes go() skip the check.
    watchDog::Snapshot s;
    if (m_sql && m_user && m_company) {
        s.idUser = m_user->idUtilisateur;
        s.idCloudUser = m_user->idCloud;
        s.idCloudSociete = m_company->idCloud;
        s.cloudBusy = m_sql->isCloudOpen();
        s.cloudHost = SQL_tools::dbCloudIp;
        s.cloudDatabase = SQL_tools::dbCloudName;
        s.cloudPort = SQL_tools::dbPort;
        s.login = m_sql->getId();
        const QString password = m_sql->getPwd();
        // refresh() runs at every tick, so the derived password is kept and computed again only
        // when the source password changes or no result is held yet.
        if (m_derived.isEmpty() || password != m_passwordFor) {
            m_passwordFor = password;
            m_derived = CloudPassword::derive(password);
        }
        s.cloudPassword = m_derived;
    }
    // The values are gathered before locking, so the mutex covers only the hand-over. Snapshot and
    // generation change under the same lock, so a waiter that sees a new generation also sees its
    // values.
    QMutexLocker lock(&m_shared->mutex);
    m_shared->snapshot = s;
    ++m_shared->generation;
    m_shared->refreshed.wakeAll();
}
