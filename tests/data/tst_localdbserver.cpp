/*
 * Runs a real database server and checks its life from unpacking to restart: installation rules,
 * file modes, settings, access and shutdown. The installation tests build their own LocalDbServer
 * objects in temporary folders, while the later ones share the server and SQL connection held by
 * the fixture. Qt Test runs the private slots in the order of their declaration, so what one slot
 * leaves in the fixture is seen by the next. The restart test comes last because it stops the
 * shared server.
 */
#include <dbfixture.h>
#include <localdbserver.h>
#include <ownermodes.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// The program's database server from "BDD.zip": installation rules, first start, the
// server's confinement to its folder, and its shutdown by bin/mysqladmin.
class TestLocalDbServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void checkInstalledDB_data();
    void checkInstalledDB();
    void installNeverOverwritesCurrentTree();
    void installedTreeIsOwnersOnly_data();
    void installedTreeIsOwnersOnly();
    void firstStartCreatesDatabaseUserAndPasswordFile();
    void serverFilesAreOwnersOnly();
    void serverStaysInsideItsFolder();
    void rootOnlyThroughSocket();
    void stopLeavesOtherServersAlone();
    void shutdownStopsAndRestartKeepsData();
    void cleanupTestCase();

private:
    // Shared by the slots from initTestCase to cleanupTestCase. Holding it by pointer lets it be
    // built inside a slot, where a failure can be reported.
    std::unique_ptr<DbFixture> fx;
};

void TestLocalDbServer::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    // When this check fails, Qt Test skips the test functions, so they can use fx without testing
    // it for null.
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
}

void TestLocalDbServer::checkInstalledDB_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QByteArray>("version"); // null: no version file
    // Negative values tell a missing folder (-1) from a missing version file (-2); otherwise it is
    // the number read. Text that is no number counts as 0, and the line break in "1\n" is ignored.
    QTest::addColumn<int>("expected");
    QTest::newRow("no folder") << false << QByteArray() << -1;
    QTest::newRow("no version file") << true << QByteArray() << -2;
    QTest::newRow("zero") << true << QByteArray("0") << 0;
    QTest::newRow("not a number") << true << QByteArray("abc") << 0;
    QTest::newRow("one") << true << QByteArray("1\n") << 1;
    QTest::newRow("three") << true << QByteArray("3") << 3;
}

void TestLocalDbServer::checkInstalledDB()
{
    QFETCH(bool, folder);
    QFETCH(QByteArray, version);
    QFETCH(int, expected);
    QTemporaryDir tmp;
    const QString bdd = tmp.path() + "/BDD";
    if (folder)
        QDir().mkpath(bdd);
    // Tests for null, not for empty: only a default-built QByteArray means that no file is
    // written.
    if (!version.isNull()) {
        // Leaving this block destroys the QFile, which flushes and closes it before
        // checkInstalledDB reads the version.
        QFile f(bdd + "/version");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(version);
    }
    QCOMPARE(LocalDbServer::checkInstalledDB(bdd), expected);
}

void TestLocalDbServer::installNeverOverwritesCurrentTree()
{
    QTemporaryDir tmp;
    const QString bdd = tmp.path() + "/CHROMALYNE/BDD";
    LocalDbServer server(bdd, 1);
    // The result is positive when files were extracted and 0 when nothing was done. The parent
    // folder does not exist yet either, so the installation has to create the whole path.
    QVERIFY(server.installIfNeeded() > 0);
    QVERIFY(QFileInfo(bdd + "/bin/mysqld").isExecutable());
    QVERIFY(QFileInfo(bdd + "/bin/mysqladmin").isExecutable());
    QVERIFY(QFileInfo(bdd + "/my.cnf").isFile());
    // Unpacking alone creates no data folder.
    QVERIFY(!QFileInfo::exists(bdd + "/data"));

    // A current tree (version >= 1) is kept as it is...
    QFile cnf(bdd + "/my.cnf");
    // Append keeps the shipped settings and adds a marker line, which later shows whether the file
    // was replaced.
    QVERIFY(cnf.open(QIODevice::WriteOnly | QIODevice::Append));
    cnf.write("# local change\n");
    cnf.close();
    QCOMPARE(server.installIfNeeded(), 0);
    QVERIFY(cnf.open(QIODevice::ReadOnly));
    QVERIFY(cnf.readAll().contains("# local change"));
    cnf.close();

    // ...an outdated one (version 0) is extracted again.
    QFile version(bdd + "/version");
    QVERIFY(version.open(QIODevice::WriteOnly | QIODevice::Truncate));
    version.write("0");
    version.close();
    QVERIFY(server.installIfNeeded() > 0);
    QVERIFY(cnf.open(QIODevice::ReadOnly));
    QVERIFY(!cnf.readAll().contains("# local change"));

    // A missing archive installs nothing.
    QTemporaryDir other;
    LocalDbServer none(other.path() + "/BDD", 1);
    QCOMPARE(none.installIfNeeded(other.path() + "/missing.zip"), 0);
    // A current tree also gives 0, so the result alone is not enough: the folder must not have
    // been created.
    QVERIFY(!QFileInfo::exists(other.path() + "/BDD"));
}

// The unpacker gives every file the mode its archive entry names: the tree is its user's alone
// all the same, from the build's archive and from one packed open to everybody.
void TestLocalDbServer::installedTreeIsOwnersOnly_data()
{
    QTest::addColumn<bool>("packedOpen");
    QTest::newRow("archive of the build") << false;
    QTest::newRow("archive packed open to all") << true;
}

void TestLocalDbServer::installedTreeIsOwnersOnly()
{
    QFETCH(bool, packedOpen);
    QTemporaryDir tmp;
    QString archive = LocalDbServer::defaultArchive();
    if (packedOpen) {
        // Makes the open archive from a normal installation: unpack it, widen its modes, then zip
        // it again.
        LocalDbServer unpacked(tmp.path() + "/packing/BDD", 1);
        QVERIFY(unpacked.installIfNeeded() > 0);
        QVERIFY(OwnerModes::widen(tmp.path() + "/packing/BDD"));
        // Proves that the modes were really widened; without this the row could pass on an archive
        // that was never open.
        QCOMPARE(QFileInfo(tmp.path() + "/packing/BDD/my.cnf").permissions() & QFileDevice::ReadOther,
                 QFileDevice::ReadOther);
        archive = tmp.path() + "/open.zip";
        QProcess zip;
        // Zipping from the parent folder makes the entries start with "BDD/" instead of a full
        // path.
        zip.setWorkingDirectory(tmp.path() + "/packing");
        zip.start("zip", {"-q", "-r", "-X", archive, "BDD"});
        QVERIFY(zip.waitForFinished(30000));
        QCOMPARE(zip.exitCode(), 0);
    }
    const QString documents = tmp.path() + "/CHROMALYNE";
    QVERIFY(QDir().mkpath(documents));
    LocalDbServer server(documents + "/BDD", 1);
    QVERIFY(server.installIfNeeded(archive) > 0);
    // Shows that nested files were extracted before the modes of the tree are checked.
    QVERIFY(QFileInfo(documents + "/BDD/schema/hueward.sql").isFile());
    VERIFY_OWNER_ONLY(documents + "/BDD");
}

void TestLocalDbServer::firstStartCreatesDatabaseUserAndPasswordFile()
{
    QVERIFY(fx->server().output().startsWith("Database server ready"));
    const QFileInfo pw(fx->bddFolder() + "/hueward.pwd");
    QVERIFY(pw.isFile());
    // Only the group and other bits for reading and writing are kept by the mask, so the owner's
    // own bits do not affect the result.
    QCOMPARE(
        pw.permissions()
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
        QFileDevice::Permissions());
    QVERIFY(pw.size() >= 32);
    QVERIFY(!QFileInfo::exists(fx->bddFolder() + "/data/.hueward-init.sql"));

    QSqlQuery q(fx->local());
    // The sort order matters, as the names are compared below with a list in fixed order.
    QVERIFY(q.exec("SELECT table_name, engine, table_collation FROM information_schema.tables "
                   "WHERE table_schema = 'hueward' ORDER BY table_name"));
    QStringList names;
    while (q.next()) {
        names << q.value(0).toString();
        QCOMPARE(q.value(1).toString(), QString("InnoDB"));
        QVERIFY(q.value(2).toString().startsWith("utf8mb4"));
    }
    QCOMPARE(names, QStringList({"contact", "fiche", "societe", "societeData", "utilisateur"}));

    // A wrong password is refused.
    QSqlDatabase wrong = QSqlDatabase::addDatabase("QMYSQL", "wrongpw");
    wrong.setHostName("127.0.0.1");
    wrong.setPort(fx->localPort());
    wrong.setUserName("Hueward");
    wrong.setPassword("not-the-password");
    QVERIFY(!wrong.open());
    // The handle must let go of the connection first, or removeDatabase warns that it is still in
    // use.
    wrong = QSqlDatabase();
    QSqlDatabase::removeDatabase("wrongpw");
}

// The server gives its files modes of its own: its data, logs and folders are its user's
// alone too (its socket is reached only through the folder).
void TestLocalDbServer::serverFilesAreOwnersOnly()
{
    QVERIFY(fx->server().isReady());
    QVERIFY(QFileInfo(fx->bddFolder() + "/data/hueward").isDir());
    QVERIFY(QFileInfo::exists(fx->bddFolder() + "/mysqld.err"));
    VERIFY_OWNER_ONLY(fx->bddFolder());
}

void TestLocalDbServer::serverStaysInsideItsFolder()
{
    // Links in the temporary path are resolved, so that it can be compared with the paths the
    // server reports.
    const QString bdd = QDir(fx->bddFolder()).canonicalPath();
    QSqlQuery q(fx->local());
    QVERIFY(q.exec("SELECT @@port, @@bind_address, @@socket, @@datadir, @@secure_file_priv, "
                   "@@character_set_server, @@max_allowed_packet, @@time_zone, "
                   "@@innodb_flush_log_at_trx_commit"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), fx->localPort());
    QCOMPARE(q.value(1).toString(), QString("127.0.0.1"));
    QCOMPARE(q.value(2).toString(), bdd + "/mysqld.sock");
    // Compared by prefix because the server reports its folders with a closing slash.
    QVERIFY2(q.value(3).toString().startsWith(bdd + "/data"), qPrintable(q.value(3).toString()));
    QVERIFY(q.value(4).toString().startsWith(bdd + "/exchange"));
    QCOMPARE(q.value(5).toString(), QString("utf8mb4"));
    // 256 * 1024 * 1024 = 268435456 bytes; the LL suffix gives both sides the same type, which
    // QCOMPARE needs.
    QCOMPARE(q.value(6).toLongLong(), 256LL * 1024 * 1024);
    QCOMPARE(q.value(7).toString(), QString("+00:00"));
    // With 1, the log is written and flushed to disk at each commit.
    QCOMPARE(q.value(8).toInt(), 1);
}

void TestLocalDbServer::rootOnlyThroughSocket()
{
    QSqlDatabase root = QSqlDatabase::addDatabase("QMYSQL", "roottcp");
    // The numeric address forces TCP; the client library would take "localhost" as the Unix
    // socket.
    root.setHostName("127.0.0.1");
    root.setPort(fx->localPort());
    root.setUserName("root");
    QVERIFY(!root.open());
    root = QSqlDatabase();
    QSqlDatabase::removeDatabase("roottcp");

    // The administration client ignores the user's option files: a system server named in
    // them is never reached.
    QFile mycnf(fx->home().path() + "/.my.cnf");
    QVERIFY(mycnf.open(QIODevice::WriteOnly));
    // Neither the socket nor the port leads to the fixture's server, so a client that read this
    // file would fail to ping it.
    mycnf.write("[client]\nsocket=/nonexistent/mysqld.sock\nport=1\n");
    mycnf.close();
    QProcess admin;
    admin.start(fx->bddFolder() + "/bin/mysqladmin", {"-u", "root", "ping"});
    QVERIFY(admin.waitForFinished(10000));
    QCOMPARE(admin.exitCode(), 0);
    QVERIFY(admin.readAllStandardOutput().contains("alive"));
}

// An object whose own server does not run stops nothing, even when a server answers on its
// folder's socket.
void TestLocalDbServer::stopLeavesOtherServersAlone()
{
    // Same folder and port as the running server, but this object started no process, so stop()
    // succeeds with nothing to do.
    LocalDbServer neverStarted(fx->bddFolder(), fx->localPort());
    QVERIFY(neverStarted.stop());
    QTemporaryDir empty;
    LocalDbServer failed(empty.path() + "/BDD", fx->localPort());
    // The folder holds no installation and the port is already taken, so the start has to fail.
    QVERIFY(!failed.start(2000));
    QVERIFY(!failed.isReady());
    QVERIFY(failed.stop());
    QVERIFY(fx->server().isReady());
    // Copies of a QSqlDatabase share one connection, so closing and opening this one makes the
    // fixture's connection log in again, which needs a live server.
    QSqlDatabase db = fx->local();
    db.close();
    QVERIFY(db.open());
    QCOMPARE(fx->scalarLocal("SELECT 1").toInt(), 1);
}

void TestLocalDbServer::shutdownStopsAndRestartKeepsData()
{
    QVERIFY(fx->execLocal("INSERT INTO contact (IdUser, contactName) VALUES (?, ?)", {7, "Labo Sud"}));
    // Closed before the server goes away, and opened again after the restart.
    fx->local().close();

    QVERIFY(fx->server().stop());
    QVERIFY(!fx->server().isRunning());
    QTcpSocket probe;
    probe.connectToHost("127.0.0.1", quint16(fx->localPort()));
    // Asks the port itself, so the shutdown is not judged by the object's own state alone.
    QVERIFY(!probe.waitForConnected(1000));
    QVERIFY(!QFileInfo::exists(fx->bddFolder() + "/mysqld.pid"));

    QVERIFY(fx->server().start());
    QVERIFY(fx->local().open());
    // Reading the row back shows that the restart used the existing data folder instead of
    // creating a new one.
    QCOMPARE(fx->scalarLocal("SELECT contactName FROM contact WHERE IdUser = ?", {7}).toString(), QString("Labo Sud"));
}

void TestLocalDbServer::cleanupTestCase()
{
    // Destroys the fixture while the test is still running, not later with the test object.
    fx.reset();
}

QTEST_GUILESS_MAIN(TestLocalDbServer)
#include "tst_localdbserver.moc"
