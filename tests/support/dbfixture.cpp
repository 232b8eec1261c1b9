/*
 * Sets up the two databases a data test works on and gives the test its own connections to them.
 * The constructor writes the program's settings, opens the cloud connection, then unpacks, starts
 * and logs in to the local server; the destructor drops both connections before it stops that
 * server. Each side keeps its own error text, so a test can use the local database while the cloud
 * one is missing. The SQL helpers all go through exec() and share m_lastError. Log capture rests
 * on file-level state that the message handler and LogCapture both reach under one mutex.
 */
#include "dbfixture.h"

#include "storage_tools.h"

#include <cloudpassword.h>
#include <localdbserver.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>

#include <pwd.h>
#include <unistd.h>

namespace {

// Keys in Qt's process-wide connection registry. The fixture stores no QSqlDatabase member and
// looks its connections up by these names, so nothing else in the process may register them.
const QString kLocalName = QStringLiteral("fixture_local");
const QString kCloudName = QStringLiteral("fixture_cloud");

QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

// Binding to port 0 lets the system pick an unused port. The probe closes on return, which leaves
// the number free for the database server to bind; 0 means that listening failed.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Placeholders cannot stand for identifiers, so table and column names are pasted into the SQL and
// must pass here first. One letter or underscore plus up to 63 more characters: "contexte1"
// passes, "1contexte" and a name of 65 letters do not.
bool validName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
    return re.match(name).hasMatch();
}

// The cloud connection logs in through the server's socket under the account that runs the test,
// and sets no password.
QString osUser()
{
    const passwd* pw = getpwuid(getuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("root");
}

// g_logLines is null while no capture is alive, and the handler tests it under the mutex before
// each append.
QMutex g_logMutex;
QStringList* g_logLines = nullptr;
QtMessageHandler g_previous = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        // The lock ends with this block, so the previous handler runs without it and may take its
        // time.
        QMutexLocker lock(&g_logMutex);
        if (g_logLines)
            g_logLines->append(message);
    }
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

DbFixture::DbFixture()
{
    m_port = env("CHROMALYNE_TEST_LOCAL_PORT").toInt();
    // An unset or non-numeric variable converts to 0 and so falls back to a free port.
    if (m_port <= 0)
        m_port = freePort();
    // The program must find the same port that LocalDbServer is given below.
    setSetting(QStringLiteral("Database/localPort"), m_port);

    const QString internet = internetUrl();
    if (!internet.isEmpty())
        setSetting(QStringLiteral("Internet/checkUrl"), internet);

    // The object store that SQL_tools' client talks to: the test store when it runs.
    if (!env("CHROMALYNE_TEST_STORE_HOST").isEmpty()) {
        setSetting(QLatin1String(StorageSettings::HOST),
                   env("CHROMALYNE_TEST_STORE_HOST") + QLatin1Char(':') + env("CHROMALYNE_TEST_STORE_HTTPS_PORT"));
        setSetting(QLatin1String(StorageSettings::SERVICE_ACCOUNT), env("CHROMALYNE_TEST_STORE_ACCESS_ID"));
        setSetting(QLatin1String(StorageSettings::KEY_FILE), env("CHROMALYNE_TEST_STORE_KEY"));
        setSetting(QLatin1String(StorageSettings::KEY_PASSPHRASE), env("CHROMALYNE_TEST_STORE_PASSPHRASE"));
        setSetting(QLatin1String(StorageSettings::CA_CERTIFICATES), env("CHROMALYNE_TEST_CA_CERT"));
    }

    // A cloud failure only fills m_cloudError and the local setup goes on. Without the port no
    // cloud connection is registered, and statements sent to cloud() then fail in exec().
    if (env("CHROMALYNE_TEST_CLOUD_PORT").isEmpty()) {
        m_cloudError = QStringLiteral("cloud test server not found (CHROMALYNE_TEST_CLOUD_PORT is "
                                      "unset): run the tests through tools/run-tests.sh");
    } else {
        // Whatever environment the build names, the cloud is the test server.
        setSetting(QStringLiteral("Cloud/productionHost"), env("CHROMALYNE_TEST_CLOUD_HOST"));
        setSetting(QStringLiteral("Cloud/testHost"), env("CHROMALYNE_TEST_CLOUD_HOST"));
        setSetting(QStringLiteral("Cloud/port"), env("CHROMALYNE_TEST_CLOUD_PORT").toInt());
        setSetting(QStringLiteral("Cloud/sslCa"), env("CHROMALYNE_TEST_CA_CERT"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), kCloudName);
        db.setUserName(osUser());
        db.setDatabaseName(QStringLiteral("hueward"));
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + env("CHROMALYNE_TEST_CLOUD_SOCKET"));
        if (!db.open())
            m_cloudError = QStringLiteral("cloud test server does not answer: ") + db.lastError().text();
    }

    // Created before the first early return, so server() has an object to refer to even when
    // error() is set.
    m_server = std::make_unique<LocalDbServer>(bddFolder(), m_port);
    const QString archive = LocalDbServer::defaultArchive();
    if (!QFileInfo::exists(archive)) {
        m_error = QStringLiteral("BDD.zip not found beside the test program: ") + archive;
        return;
    }
    if (m_server->installIfNeeded(archive) <= 0) {
        m_error = QStringLiteral("BDD.zip could not be extracted into ") + bddFolder();
        return;
    }
    if (!m_server->start()) {
        m_error = QStringLiteral("local database server did not start: ")
            + QString::fromUtf8(m_server->output());
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), kLocalName);
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(m_port);
    db.setDatabaseName(QStringLiteral("hueward"));
    db.setUserName(QStringLiteral("Hueward"));
    // The password file lies in the server's folder, so it is read after the extraction; trimmed()
    // drops a trailing newline. If it cannot be opened, the login is tried without a password and
    // a refusal ends up in m_error.
    QFile pw(bddFolder() + QStringLiteral("/hueward.pwd"));
    if (pw.open(QIODevice::ReadOnly))
        db.setPassword(QString::fromUtf8(pw.readAll()).trimmed());
    if (!db.open())
        m_error = QStringLiteral("local database does not answer: ") + db.lastError().text();
}

DbFixture::~DbFixture()
{
    for (const QString& name : {kLocalName, kCloudName}) {
        if (QSqlDatabase::contains(name)) {
            // Passing false keeps database() from reopening a closed connection. The temporary
            // handle is gone at the end of the statement, before removeDatabase() needs the
            // connection to be unused.
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
    // m_home is declared before m_server and so is destroyed after it: the database folder
    // outlives the server that uses it.
    if (m_server && m_server->isRunning())
        m_server->stop();
}

QString DbFixture::bddFolder() const
{
    return m_home.documents() + QStringLiteral("/CHROMALYNE/BDD");
}

// QSqlDatabase::database() opens a registered connection again if it was closed, so a test may
// close it between steps.
QSqlDatabase DbFixture::local()
{
    return QSqlDatabase::database(kLocalName);
}

QSqlDatabase DbFixture::cloud()
{
    return QSqlDatabase::database(kCloudName);
}

// Binds the values in order to the "?" marks. With first set, it receives column 0 of the first
// row, or an invalid QVariant when there is no row; on failure it is left untouched. m_lastError
// is not cleared on success, so read it only after a failure.
bool DbFixture::exec(QSqlDatabase db, const QString& sql, const QVariantList& values, QVariant* first)
{
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        m_lastError = q.lastError().text();
        return false;
    }
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        m_lastError = q.lastError().text();
        return false;
    }
    if (first)
        *first = q.next() ? q.value(0) : QVariant();
    return true;
}

bool DbFixture::execLocal(const QString& sql, const QVariantList& values)
{
    return exec(local(), sql, values, nullptr);
}

bool DbFixture::execCloud(const QString& sql, const QVariantList& values)
{
    return exec(cloud(), sql, values, nullptr);
}

// An invalid result can mean a failed statement as well as an empty result set.
QVariant DbFixture::scalarLocal(const QString& sql, const QVariantList& values)
{
    QVariant v;
    exec(local(), sql, values, &v);
    return v;
}

QVariant DbFixture::scalarCloud(const QString& sql, const QVariantList& values)
{
    QVariant v;
    exec(cloud(), sql, values, &v);
    return v;
}

// Columns, marks and values grow in one loop, so their positions agree. A row of nom and send
// gives INSERT INTO `fiche` (`nom`,`send`) VALUES (?,?). One bad name stops the insert before any
// SQL runs.
uint DbFixture::insert(QSqlDatabase db, const QString& table, const QVariantMap& row)
{
    if (!validName(table)) {
        m_lastError = QStringLiteral("invalid table name");
        return 0;
    }
    QStringList columns, marks;
    QVariantList values;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (!validName(it.key())) {
            m_lastError = QStringLiteral("invalid column name");
            return 0;
        }
        columns << QLatin1Char('`') + it.key() + QLatin1Char('`');
        marks << QStringLiteral("?");
        values << it.value();
    }
    const QString sql = QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                            .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    if (!exec(db, sql, values, nullptr))
        return 0;
    // LAST_INSERT_ID() is kept per connection, so it has to be asked on the same db as the insert.
    QVariant id;
    exec(db, QStringLiteral("SELECT LAST_INSERT_ID()"), {}, &id);
    return id.toUInt();
}

uint DbFixture::insertLocal(const QString& table, const QVariantMap& row)
{
    return insert(local(), table, row);
}

uint DbFixture::insertCloud(const QString& table, const QVariantMap& row)
{
    return insert(cloud(), table, row);
}

// Names that fail validName() are skipped without an error, and a failed DELETE does not stop the
// remaining tables.
void DbFixture::clearLocal(const QStringList& tables)
{
    for (const QString& t : tables)
        if (validName(t))
            execLocal(QStringLiteral("DELETE FROM `%1`").arg(t));
}

void DbFixture::clearCloud(const QStringList& tables)
{
    for (const QString& t : tables)
        if (validName(t))
            execCloud(QStringLiteral("DELETE FROM `%1`").arg(t));
}

QStringList DbFixture::localTables()
{
    return {QStringLiteral("fiche"), QStringLiteral("societe"), QStringLiteral("utilisateur"),
            QStringLiteral("contact"), QStringLiteral("societeData")};
}

QStringList DbFixture::cloudTables()
{
    return {QStringLiteral("fiche"), QStringLiteral("societe"), QStringLiteral("utilisateur"),
            QStringLiteral("commandes"), QStringLiteral("collaboration"),
            QStringLiteral("societeData"), QStringLiteral("shadeGuides"),
            QStringLiteral("notification"), QStringLiteral("changelog"),
            QStringLiteral("Logiciel_version"), QStringLiteral("log"),
            QStringLiteral("installLog"), QStringLiteral("chromalyneToLogin")};
}

QString DbFixture::cloudLogin() { return env("CHROMALYNE_TEST_CLOUD_LOGIN"); }
QString DbFixture::cloudPassword() { return env("CHROMALYNE_TEST_CLOUD_PASSWORD"); }
QString DbFixture::labLogin() { return env("CHROMALYNE_TEST_CLOUD_LAB_LOGIN"); }
QString DbFixture::labPassword() { return env("CHROMALYNE_TEST_CLOUD_LAB_PASSWORD"); }

bool DbFixture::createCloudAccount(const QString& login, const QString& password)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.@-]{1,64}$"));
    if (!re.match(login).hasMatch()) {
        m_lastError = QStringLiteral("invalid login");
        return false;
    }
    // The server prepares neither account names nor passwords in CREATE USER: the login is
    // checked above and the derived password is lower-case hex, checked here.
    const QString derived = CloudPassword::derive(password);
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]+$"));
    if (!hex.match(derived).hasMatch()) {
        m_lastError = QStringLiteral("derived password is not hexadecimal");
        return false;
    }
    // Only %1 is a place marker for arg(); the bare % stays in the text as the host wildcard, so
    // "demo" becomes 'demo'@'%'.
    const QString account = QStringLiteral("'%1'@'%'").arg(login);
    // Replacing a user drops its old privileges, so the GRANT has to follow each time; it is not
    // tried when the first statement fails.
    return execCloud(QStringLiteral("CREATE OR REPLACE USER %1 IDENTIFIED BY '%2'").arg(account, derived))
        && execCloud(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON hueward.* TO %1")
                         .arg(account));
}

QString DbFixture::internetUrl()
{
    return env("CHROMALYNE_TEST_INTERNET_URL");
}

void DbFixture::setSetting(const QString& key, const QVariant& value)
{
    QSettings settings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE"));
    settings.setValue(key, value);
    // Writes the value out at once, so that other QSettings objects and processes can read it.
    settings.sync();
}

// The line list and the previous handler are globals, so only one capture may be alive at a time.
DbFixture::LogCapture::LogCapture()
{
    QMutexLocker lock(&g_logMutex);
    g_logLines = new QStringList;
    // The mutex is still held here: a message from another thread waits in captureHandler until
    // g_previous is stored, and is then both kept and passed on.
    g_previous = qInstallMessageHandler(captureHandler);
}

DbFixture::LogCapture::~LogCapture()
{
    // The old handler goes back before the list is freed; a captureHandler call still under way
    // then finds a null list and appends nothing.
    qInstallMessageHandler(g_previous);
    QMutexLocker lock(&g_logMutex);
    delete g_logLines;
    g_logLines = nullptr;
    g_previous = nullptr;
}

// Returns a copy taken under the lock, so the caller can walk it while other threads keep logging.
QStringList DbFixture::LogCapture::lines() const
{
    QMutexLocker lock(&g_logMutex);
    return g_logLines ? *g_logLines : QStringList();
}

// Counts matching lines, not occurrences within a line. It works on the copy from lines() and must
// not hold g_logMutex itself, which is not recursive.
int DbFixture::LogCapture::count(const QString& text) const
{
    int n = 0;
    for (const QString& l : lines())
        if (l.contains(text))
            ++n;
    return n;
}

void DbFixture::LogCapture::clear()
{
    QMutexLocker lock(&g_logMutex);
    if (g_logLines)
        g_logLines->clear();
}
