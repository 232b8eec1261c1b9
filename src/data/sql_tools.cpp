/*
 * Hands out the local and cloud MySQL connections, opens and closes them, and runs and logs
 * prepared statements. On the thread that built the object, localDb() and cloudDb() return two
 * named connections registered by the constructor; on another thread they return those of the
 * current PoolConnections scope, or an invalid database without one. The cloud login and password
 * must be set before openCloud(), which copies them into the connection. An atomic counter shared
 * by all threads follows the opening and closing of shared cloud connections. CloudSession and
 * PrivateConnections tie connections to a scope.
 */
#include "sql_tools.h"

#include "storage_tools.h"

#include "cloudpassword.h"
#include "datasettings.h"
#include "poolconnection.h"

#include <tovik_globals.h>

#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSqlError>
#include <QTimer>

QString SQL_tools::dbCloudIp;
QString SQL_tools::dbCloudName;
int SQL_tools::dbPort = 0;

namespace {
const QString kLocal = QStringLiteral("local");
const QString kCloud = QStringLiteral("cloud");
const QString kProduction = QStringLiteral("tovik-production-01");

QSqlDatabase registerConnection(const QString& name)
{
    // addDatabase() with a name already registered would replace that connection and invalidate
    // the handles still using it, so an existing one is reused. The false argument stops Qt from
    // opening it here, before it is configured.
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name, false);
    return QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
}
} // namespace

bool SQL_tools::openConnection(QSqlDatabase& db)
{
    if (!db.open())
        return false;
    QSqlQuery names(db);
    // A failure here is logged but the connection still counts as open; the result is false only
    // when open() itself fails.
    if (!names.exec(QStringLiteral("SET NAMES utf8mb4")))
        qWarning().noquote() << "-> db :" << names.lastError().text();
    return true;
}

// The constructing thread becomes the owner thread, against which localDb() and cloudDb() compare
// their caller.
SQL_tools::SQL_tools() : m_ownerThread(QThread::currentThread())
{
    m_storage = new STORAGE_tools();
    {
        QSqlDatabase cloud = registerConnection(kCloud);
        cloud.close();
    }
    {
        QSqlDatabase local = registerConnection(kLocal);
        configureLocal(local);
        // The result can be ignored: localDb() tries again each time it finds the connection
        // closed.
        openConnection(local);
    }
    dbCloudIp = cloudHostFor(Tovik_Globals::ENVIRONMENT_NAME);
    dbCloudName = DataSettings::cloudDatabase();
    dbPort = DataSettings::cloudPort();
}

SQL_tools::~SQL_tools()
{
    delete m_storage;
    m_storage = nullptr;
    QSqlDatabase::database(kLocal, false).close();
    QSqlDatabase cloud = QSqlDatabase::database(kCloud, false);
    if (cloud.isOpen()) {
        cloud.close();
        m_cloudOpen.fetchAndAddOrdered(-1);
    }
    qDebug() << "-> db : Local off";
}

QString SQL_tools::cloudHostFor(const QString& environmentName)
{
    return environmentName == kProduction ? DataSettings::cloudProductionHost()
                                          : DataSettings::cloudTestHost();
}

// Takes effect at the next opening: openCloud() leaves a connection that is already open under its
// former login.
void SQL_tools::changeId(QString login)
{
    m_login = login;
}
void SQL_tools::changePwd(QString password)
{
    m_password = password;
}
QString SQL_tools::getId()
{
    return m_login;
}
QString SQL_tools::getPwd()
{
    return m_password;
}
// Does not move the cloud connection: configureCloud() takes its address from dbCloudIp.
void SQL_tools::changeIP(QString ip)
{
    m_ip = ip;
}
void SQL_tools::changePORT(int port)
{
    m_port = port;
}
void SQL_tools::changeCloudName(QString name)
{
    m_cloudName = name;
}
QString SQL_tools::getIP()
{
    return m_ip;
}
int SQL_tools::getPORT()
{
    return m_port;
}
QString SQL_tools::getCloudName()
{
    return m_cloudName;
}

void SQL_tools::configureLocal(QSqlDatabase& db) const
{
    // The numeric address makes the client use TCP and the port below; on Unix, "localhost" would
    // select the socket file and ignore the port.
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(DataSettings::localPort());
    db.setDatabaseName(QStringLiteral("hueward"));
    db.setUserName(QStringLiteral("Hueward"));
    db.setPassword(DataSettings::localPassword());
    db.setConnectOptions(localConnectOptions());
}

// Gives "MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=600;MYSQL_OPT_WRITE_TIMEOUT=600": the
// second arg() fills both %2 places.
QString SQL_tools::localConnectOptions()
{
    return QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;"
                          "MYSQL_OPT_WRITE_TIMEOUT=%2")
        .arg(LOCAL_CONNECT_TIMEOUT_S)
        .arg(LOCAL_IO_TIMEOUT_S);
}

void SQL_tools::configureCloud(QSqlDatabase& db) const
{
    db.setHostName(dbCloudIp);
    db.setDatabaseName(dbCloudName);
    db.setPort(dbPort);
    db.setUserName(m_login);
    db.setPassword(CloudPassword::derive(m_password));
    db.setConnectOptions(cloudTlsOptions());
}

// An empty path leaves its option out, so a CA "ca.pem" and a key "k.pem" without a certificate
// give "SSL_CA=ca.pem;SSL_KEY=k.pem".
QString SQL_tools::cloudTlsOptions()
{
    // The driver separates its options with ";": a path holding one cannot be passed.
    QStringList options;
    const auto add = [&options](const char* key, const QString& path) {
        if (path.isEmpty())
            return;
        if (path.contains(QLatin1Char(';'))) {
            qWarning().noquote() << "-> db : TLS file name refused (contains ';'):" << key;
            return;
        }
        options << QLatin1String(key) + QLatin1Char('=') + path;
    };
    add("SSL_CA", DataSettings::cloudSslCa());
    add("SSL_CERT", DataSettings::cloudSslCert());
    add("SSL_KEY", DataSettings::cloudSslKey());
    return options.join(QLatin1Char(';'));
}

// The name must not be in use, since addDatabase() would replace that connection. Qt ties the
// connection to the thread that calls this.
QSqlDatabase SQL_tools::addLocalConnection(const QString& name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    configureLocal(db);
    return db;
}

QSqlDatabase SQL_tools::addCloudConnection(const QString& name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    configureCloud(db);
    return db;
}

QSqlDatabase SQL_tools::localDb()
{
    QSqlDatabase db;
    if (QThread::currentThread() == m_ownerThread) {
        // Not opened by Qt itself: that would skip the utf8mb4 step of openConnection().
        db = QSqlDatabase::database(kLocal, false);
    } else if (PoolConnections* scope = PoolConnections::current()) {
        db = scope->local();
    } else {
        qWarning() << "-> db : local database used off the interface thread without its own"
                      " connection";
        return QSqlDatabase();
    }
    if (!db.isOpen()) {
        // The password file appears with the server's first start: read it again.
        db.setPassword(DataSettings::localPassword());
        openConnection(db);
    }
    return db;
}

// Unlike localDb(), never opens the connection; openCloud() does that, so that the counter stays
// right.
QSqlDatabase SQL_tools::cloudDb()
{
    if (QThread::currentThread() == m_ownerThread)
        return QSqlDatabase::database(kCloud, false);
    if (PoolConnections* scope = PoolConnections::current())
        return scope->cloud();
    qWarning() << "-> db : cloud database used off the interface thread without its own"
                  " connection";
    return QSqlDatabase();
}

// QSqlDatabase copies share one connection, so opening this by-value copy opens it for the other
// holders too.
bool SQL_tools::openCloud(QSqlDatabase db)
{
    if (!db.isValid()) {
        qDebug() << "-> db : Cloud failed to open";
        return false;
    }
    // Openings do not nest: a second one succeeds without being counted, and the first close ends
    // the connection for both. CloudSession therefore remembers who opened it.
    if (db.isOpen())
        return true;
    configureCloud(db);
    if (openConnection(db)) {
        m_cloudOpen.fetchAndAddOrdered(1);
        qDebug() << "-> db : Cloud on";
        return true;
    }
    qDebug() << "-> db : Cloud failed to open";
    qDebug().noquote() << "-> db :" << db.lastError().text();
    return false;
}

void SQL_tools::closeCloud(QSqlDatabase db)
{
    // Counting down only on a real close keeps the counter balanced when this is called twice.
    if (db.isOpen()) {
        db.close();
        m_cloudOpen.fetchAndAddOrdered(-1);
    }
    qDebug() << "-> db : Cloud off";
}

bool SQL_tools::SQL_connectionCloud()
{
    return openCloud(cloudDb());
}

// Does the same as SQL_connectionCloud(), so the forced flag of CloudSession changes nothing in
// how the connection opens.
bool SQL_tools::forced_SQL_connectionCloud()
{
    return openCloud(cloudDb());
}

bool SQL_tools::isCloudOpen()
{
    return m_cloudOpen.loadAcquire() > 0;
}

void SQL_tools::SQL_disconnectionCloud()
{
    closeCloud(cloudDb());
}

// Not a passive test: localDb() first tries to reopen a closed connection, which can block the
// caller while the server does not answer.
bool SQL_tools::isLocalDbOpen()
{
    return localDb().isOpen();
}

// Must run after the last bindValue() and before exec(), as it rewrites the values already bound.
void SQL_tools::bindTextsAsText(QSqlQuery& query)
{
    const int count = query.boundValues().size();
    for (int i = 0; i < count; ++i) {
        const QVariant value = query.boundValue(i);
        // A plain QVariant() has no String type, so it passes through and is still stored as NULL.
        if (value.type() == QVariant::String && value.isNull())
            query.bindValue(i, QString::fromLatin1(""));
    }
}

bool SQL_tools::exec(QSqlQuery& query)
{
    bindTextsAsText(query);
    if (query.exec())
        return true;
    logFailure(query);
    return false;
}

void SQL_tools::logFailure(const QSqlQuery& query)
{
    QString line;
    QDebug(&line) << query.lastError();
    qWarning().noquote() << line.trimmed() << query.lastQuery();
}

// Blocks the caller in a nested event loop, so other slots of this thread can run before it
// returns. Call it on the object's own thread: elsewhere replyFinished() would be queued and could
// set the flag after the loop has ended.
bool SQL_tools::checkInternetConnection()
{
    m_internet = 0;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may be off by 5 percent, here 150 ms.
    timer.setTimerType(Qt::PreciseTimer);
    auto* manager = new QNetworkAccessManager();
    // Connected before quit, because slots run in connection order: the flag is set when the loop
    // ends.
    connect(manager, &QNetworkAccessManager::finished, this, &SQL_tools::replyFinished);
    connect(manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(3000);
    manager->get(QNetworkRequest(QUrl(DataSettings::internetCheckUrl())));
    loop.exec();
    // Still 0 means that the timer ended the loop and not a reply.
    if (m_internet == 0) {
        qDebug() << "connection Error connection too long";
        m_internet = 255;
    }
    // A request still pending is dropped with its manager and never reaches the slot.
    disconnect(manager, nullptr, this, nullptr);
    delete manager;
    return m_internet == 1;
}

void SQL_tools::replyFinished(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "connection Error";
        m_internet = 255;
    } else {
        qDebug() << "connection OK";
        m_internet = 1;
    }
    // Qt forbids deleting a reply directly inside a slot called by finished().
    reply->deleteLater();
}

void SQL_tools::updateVersion(float version)
{
    // Set before the statement, so runningVersion() gives the new value even if the update fails,
    // which is only logged.
    m_version = version;
    PoolConnections pool(this);
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("UPDATE societe SET version = :ChromalyneVersion"));
    q.bindValue(QStringLiteral(":ChromalyneVersion"), version);
    exec(q);
}

QDate SQL_tools::getCloudDate()
{
    // Declared before the session so that it is destroyed after it: the cloud connection closes
    // while its pool scope still exists.
    PoolConnections pool(this);
    CloudSession cloud(this);
    // The text is no date, so the result is an invalid QDate, which callers can detect with
    // isValid().
    if (!cloud)
        return QDate::fromString(QStringLiteral("nullDate"));
    QSqlQuery q(cloud.db());
    q.prepare(QStringLiteral("SELECT CURDATE()"));
    QDate date = QDate::fromString(QStringLiteral("nullDate"));
    if (exec(q) && q.next())
        date = q.value(0).toDate();
    return date;
}

// ---- CloudSession ---------------------------------------------------------------------

SQL_tools::CloudSession::CloudSession(SQL_tools* tools, bool forced) : m_tools(tools)
{
    // Read before opening, to tell who opened the connection. An outer session finds it closed and
    // owns it; an inner one finds it open, gets m_open true and m_owner false, and leaves it open
    // when it ends.
    const bool wasOpen = tools->cloudDb().isOpen();
    m_open = forced ? tools->forced_SQL_connectionCloud() : tools->SQL_connectionCloud();
    m_owner = m_open && !wasOpen;
}

SQL_tools::CloudSession::~CloudSession()
{
    close();
}

QSqlDatabase SQL_tools::CloudSession::db() const
{
    return m_tools->cloudDb();
}

void SQL_tools::CloudSession::close()
{
    if (m_owner)
        m_tools->closeCloud(m_tools->cloudDb());
    // Clearing the flag keeps the destructor from closing again after an explicit close().
    m_owner = false;
    m_open = false;
}

// ---- PrivateConnections ---------------------------------------------------------------

SQL_tools::PrivateConnections::PrivateConnections(SQL_tools* tools, uint idFiche, bool withCloud)
    : m_localName(QStringLiteral("localtmp") + QString::number(idFiche))
{
    // Two jobs on the same case at once would share this name, and the second would replace the
    // first one's connection.
    m_local = tools->addLocalConnection(m_localName);
    if (!openConnection(m_local))
        qWarning().noquote() << "-> db :" << m_local.lastError().text();
    if (withCloud) {
        m_cloudName = QStringLiteral("cloudtmp") + QString::number(idFiche);
        m_cloud = tools->addCloudConnection(m_cloudName);
        // A failed opening does not stop the construction; callers test localOpen() and
        // cloudOpen(). These connections bypass openCloud(), so isCloudOpen() does not count them.
        if (!openConnection(m_cloud))
            qDebug() << "-> db : Cloud failed to open";
    }
}

SQL_tools::PrivateConnections::~PrivateConnections()
{
    m_local.close();
    // The handle must be dropped before removeDatabase(), which warns that the connection is still
    // in use otherwise. Queries and copies taken from local() or cloud() must be gone by then too.
    m_local = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_localName);
    // The name is empty when no cloud connection was asked for, and then there is nothing to
    // remove.
    if (!m_cloudName.isEmpty()) {
        m_cloud.close();
        m_cloud = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_cloudName);
    }
}
