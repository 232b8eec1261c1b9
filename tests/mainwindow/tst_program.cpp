// The whole program over one installation: one running program, owning the one database
// server it started, however it ends. The program itself (bin/chromalyne) and the probe (the
// program with a recorder, for the runs that must see boxes) run as child processes.
#include "startupworld.h"
#include "systemprogram.h"

#include <ownermodes.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

#include <sys/types.h>
#include <unistd.h>

namespace {

// The few facts about a process that the tests need. A state that could not be read stays '?', so
// it never counts as ended.
struct Proc
{
    qint64 pid = 0;
    qint64 ppid = 0;
    char state = '?';
    QString comm;
    QList<QByteArray> args;
};

// Every process of the machine, as /proc shows it.
QList<Proc> processes()
{
    QList<Proc> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool number = false;
        const qint64 pid = e.toLongLong(&number);
        if (!number)
            continue;
        // A process can end between the listing and this read; it is then left out.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The name stands in parentheses and may itself hold spaces or parentheses, so its end is
        // the last ')' of the line. From "12 (a b) S 1" come the name "a b", state S and parent 1;
        // close + 2 skips the parenthesis and the space after it.
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        Proc p;
        p.pid = pid;
        p.comm = QString::fromUtf8(line.mid(open + 1, close - open - 1));
        p.state = rest.value(0).isEmpty() ? '?' : rest.value(0).at(0);
        p.ppid = rest.value(1).toLongLong();
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // The kernel separates the arguments by zero bytes. When the file cannot be opened the
        // list stays empty and the process is kept.
        if (cmdline.open(QIODevice::ReadOnly))
            p.args = cmdline.readAll().split('\0');
        out << p;
    }
    return out;
}

// The database servers running (not ended) on a data folder.
QList<qint64> serversOn(const QString& datadir)
{
    // The argument is compared byte for byte, so the folder is first resolved to its real path,
    // without links. The server must have been started with that same form to be found.
    const QByteArray arg = "--datadir=" + QDir(datadir).canonicalPath().toUtf8();
    QList<qint64> out;
    // An ended process that its parent has not reaped yet still appears in /proc with state Z; it
    // no longer serves the folder and is not counted.
    for (const Proc& p : processes())
        if (p.comm == QLatin1String("mariadbd") && p.state != 'Z' && p.args.contains(arg))
            out << p.pid;
    return out;
}

// Polls with the event loop running, and returns as soon as the last server has gone or false once
// the time is up.
bool noServerWithin(const QString& datadir, int timeoutMs)
{
    return QTest::qWaitFor([&] { return serversOn(datadir).isEmpty(); }, timeoutMs);
}

// Tells only whether something accepts a connection on the port; it does not ask whether that is a
// database server.
bool portAnswers(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    return socket.waitForConnected(2000);
}

// The launcher under `program` (bin/mysqld), its server, and the ended processes that either
// of them left unreaped.
struct ServerTree
{
    qint64 launcher = 0;
    qint64 server = 0;
    QList<qint64> zombies;
};

// Works on a single listing in three passes, because a child can appear in it before its parent:
// first the launcher, then its server, then the ended children of both. A pid that was not found
// stays 0.
ServerTree serverTreeOf(qint64 program)
{
    ServerTree t;
    const QList<Proc> all = processes();
    for (const Proc& p : all)
        if (p.ppid == program && p.comm == QLatin1String("mysqld"))
            t.launcher = p.pid;
    // The launcher must be known here: with 0 the comparison would match processes that have no
    // parent.
    for (const Proc& p : all)
        if (t.launcher && p.ppid == t.launcher && p.comm == QLatin1String("mariadbd"))
            t.server = p.pid;
    for (const Proc& p : all)
        if (p.state == 'Z' && (p.ppid == t.launcher || (t.server && p.ppid == t.server)))
            t.zombies << p.pid;
    return t;
}

// A missing or unreadable file gives an empty array, which callers use to poll for files that do
// not exist yet.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gathers one value from every box in order; a box without that key adds an empty string.
// Comparing the list with a single expected text therefore also proves that exactly one box was
// shown.
QStringList field(const QJsonArray& boxes, const char* name)
{
    QStringList out;
    for (const QJsonValue& b : boxes)
        out << b.toObject().value(QLatin1String(name)).toString();
    return out;
}

const char* const kInitError =
    "Erreur d'initialisation.\nLe logiciel va se fermer. Veuillez vous reporter au manuel d'utilisation.";

} // namespace

// An installation of its own (HOME, Documents, settings) for the program itself, with the
// fixture's settings (cloud, peers) and a local port of its own.
class OwnInstallation
{
public:
    // Call it once per object: QFile::copy does not overwrite, so a second call would fail. The
    // folders come first because the copy needs its target folder to exist.
    bool make(const QString& fixtureHome)
    {
        if (!m_home.isValid())
            return false;
        for (const char* d : {"Documents", ".config/Tovik", ".local/share", ".cache"})
            QDir(m_home.path()).mkpath(QLatin1String(d));
        const QString conf = QStringLiteral("/.config/Tovik/CHROMALYNE.conf");
        if (!QFile::copy(fixtureHome + conf, m_home.path() + conf))
            return false;
        // Replaces the copied port, so this installation's server does not compete with the
        // fixture's.
        port = StartupWorld::freePort();
        QSettings s(m_home.path() + conf, QSettings::IniFormat);
        s.setValue(QStringLiteral("Database/localPort"), port);
        // Writes the file now, because a child process is going to read it; the status is
        // meaningful only afterwards.
        s.sync();
        return s.status() == QSettings::NoError;
    }

    // The XDG variables are set along with HOME because they take precedence over it, and values
    // inherited from the user's session would lead the program out of the temporary home.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("HOME"), m_home.path());
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/.config"));
        e.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/.local/share"));
        e.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.path() + QStringLiteral("/.cache"));
        e.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), m_home.path() + QStringLiteral("/Documents"));
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return e;
    }

    QString documents() const { return m_home.path() + QStringLiteral("/Documents/CHROMALYNE"); }
    QString bdd() const { return documents() + QStringLiteral("/BDD"); }
    QString log() const { return bdd() + QStringLiteral("/qy.log"); }

    // The test's own connection to this installation's server.
    QSqlDatabase db()
    {
        // One named connection is reused on every call, since adding the same name again would
        // replace the connection while handles to it may still exist. Asking for it with false
        // avoids opening it with its old settings.
        const QString name = QStringLiteral("own-installation");
        QSqlDatabase d = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                      : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        // Changed settings take effect only when a connection is opened again.
        d.close();
        d.setHostName(QStringLiteral("127.0.0.1"));
        d.setPort(port);
        d.setDatabaseName(QStringLiteral("hueward"));
        d.setUserName(QStringLiteral("Hueward"));
        // Read from the installation's file on each call and trimmed of a line end. If the file is
        // missing the password is empty and open() may fail; the connection is returned all the
        // same, so callers check it.
        d.setPassword(QString::fromUtf8(readFile(bdd() + QStringLiteral("/hueward.pwd"))).trimmed());
        d.open();
        return d;
    }

    int port = 0;

private:
    QTemporaryDir m_home;
};

// bin/chromalyne, with what it prints and what it logs from its start on (the terminal shows
// only what a person there needs; the rest goes to the log file).
class Program
{
public:
    // The size of the log is noted before the process starts, so logged() returns only what this
    // run adds. Runs share one log file: if it already holds 5000 bytes, reading starts at byte
    // 5000, and a "ready" line from an earlier run cannot satisfy waitFor().
    Program(const QProcessEnvironment& e, const QString& logFile)
        : m_logFile(logFile)
        , m_logStart(QFileInfo(logFile).size())
    {
        process.setProcessEnvironment(e);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(CHROMALYNE_BINARY_DIR "/bin/chromalyne"), QStringList());
    }
    // A failed check leaves the test function early; the program is then ended here instead of
    // living on with the installation's folder and port.
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    // Looks in the printed output and in this run's log. The text is searched before the process
    // state is examined, so a line written just before the end is still found. Returns false when
    // the program ended without it or the time ran out.
    bool waitFor(const QByteArray& text, int timeoutMs = 120000)
    {
        QElapsedTimer t;
        t.start();
        while (!output.contains(text) && !logged().contains(text)) {
            if (process.state() == QProcess::NotRunning || t.elapsed() > timeoutMs)
                return false;
            // Returns early when something is printed, otherwise after 200 ms, which also sets the
            // pace for reading the log file again.
            process.waitForReadyRead(200);
            output += process.readAll();
        }
        return true;
    }

    QByteArray logged() const { return readFile(m_logFile).mid(int(m_logStart)); }

    bool waitEnd(int timeoutMs = 90000)
    {
        // waitForFinished returns false for a process that has already ended, so the state is
        // asked first.
        const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
        output += process.readAll();
        return ended;
    }

    QProcess process;
    QByteArray output;

private:
    QString m_logFile;
    qint64 m_logStart;
};

// The order of the test functions matters. m_own is created once and must be untouched for
// firstStartThenSigterm; endedBySignal then relies on the database that first run made.
// documentsFolderIsItsUsersAlone makes an installation of its own, and the later tests use the
// fixture's.
class TestProgram : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DbFixture> m_fx;
    std::unique_ptr<StartupWorld> m_world;
    std::unique_ptr<OwnInstallation> m_own;

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<DbFixture>();
        QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
        m_world = std::make_unique<StartupWorld>(*m_fx);
        StartupWorld::isolatePeers();
        m_own = std::make_unique<OwnInstallation>();
        QVERIFY(m_own->make(m_fx->home().path()));
    }

    void cleanupTestCase()
    {
        // Null when the fixture failed before the world was made.
        if (m_world)
            m_world->serverDown();
    }

    // A first start logs the database folder as it found it, before the log made it; a
    // SIGTERM closes the program as its close button does and its server stops with it.
    void firstStartThenSigterm()
    {
        Program p(m_own->environment(), m_own->log());
        QVERIFY2(p.waitFor("Database server ready: true"), p.output.right(3000).constData());
        const QByteArray log = readFile(m_own->bdd() + QStringLiteral("/qy.log"));
        QVERIFY2(log.contains(" - DB folder not present\n"), log.constData());
        // On an untouched installation the version reads -1; endedBySignal later expects 1 on the
        // same folder.
        QVERIFY2(log.contains(" - Installed DB version : -1\n"), log.constData());
        QVERIFY2(!log.contains("Version file not found"), log.constData());
        QVERIFY(log.indexOf("language = ") < log.indexOf("DB folder not present"));

        const ServerTree tree = serverTreeOf(p.process.processId());
        QVERIFY(tree.server);
        // Exactly one server uses the folder, and it is the one found below this program.
        QCOMPARE(serversOn(m_own->bdd() + QStringLiteral("/data")), QList<qint64>{tree.server});
        QCOMPARE(tree.zombies, QList<qint64>{});

        ::kill(pid_t(p.process.processId()), SIGTERM);
        QVERIFY2(p.waitEnd(), p.output.right(3000).constData());
        QCOMPARE(p.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.process.exitCode(), 0);
        // Checked without waiting: after a SIGTERM the program may end only once its server has
        // ended.
        QVERIFY(serversOn(m_own->bdd() + QStringLiteral("/data")).isEmpty());
        QVERIFY(!portAnswers(m_own->port));
        // As the last line of the server's own log this shows an orderly shutdown; a killed server
        // would not have written it.
        QVERIFY(readFile(m_own->bdd() + QStringLiteral("/mysqld.err")).trimmed().endsWith("Shutdown complete"));
    }

    // The documents folder is its user's alone from the first start on, and an installation
    // left open to every user (as made before) is narrowed at the next start, archive PDFs
    // and the database's files included.
    void documentsFolderIsItsUsersAlone()
    {
        // A separate installation, because the first start itself is under test and m_own has
        // already had one.
        OwnInstallation own;
        QVERIFY(own.make(m_fx->home().path()));
        {
            Program p(own.environment(), own.log());
            QVERIFY2(p.waitFor("Database server ready: true"), p.output.right(3000).constData());
            // Makes sure the database's files exist, so the ownership check below has them to look
            // at.
            QVERIFY(QFileInfo(own.bdd() + QStringLiteral("/data/hueward")).isDir());
            VERIFY_OWNER_ONLY(own.documents());
            ::kill(pid_t(p.process.processId()), SIGTERM);
            QVERIFY2(p.waitEnd(), p.output.right(3000).constData());
            QCOMPARE(p.process.exitCode(), 0);
        }
        QVERIFY(readFile(own.log()).contains("Database server ready: true"));
        VERIFY_OWNER_ONLY(own.documents());

        // An archive file like one from an older installation, deep enough to show that the
        // narrowing reaches nested folders.
        const QString month = own.documents() + QStringLiteral("/Archives/7/Bernard Louise/2024-03");
        QVERIFY(QDir().mkpath(month));
        QFile pdf(month + QStringLiteral("/commande.pdf"));
        QVERIFY(pdf.open(QIODevice::WriteOnly) && pdf.write("%PDF-1.4\n") > 0);
        pdf.close();
        // Opens up the whole tree, and the next line confirms that the check does see a file with
        // mode 644. Without that, the later result of no strays would prove nothing.
        QVERIFY(OwnerModes::widen(own.documents()));
        QVERIFY(OwnerModes::strays(own.documents()).contains(QStringLiteral("644 BDD/qy.log")));
        {
            Program p(own.environment(), own.log());
            QVERIFY2(p.waitFor("Database server ready: true"), p.output.right(3000).constData());
            VERIFY_OWNER_ONLY(own.documents());
            // Searched in this run's part of the log, so the narrowing must have happened at this
            // start.
            QVERIFY(p.logged().contains("Folder narrowed to its owner: " + own.documents().toUtf8()));
            ::kill(pid_t(p.process.processId()), SIGTERM);
            QVERIFY2(p.waitEnd(), p.output.right(3000).constData());
        }
        VERIFY_OWNER_ONLY(own.documents());
    }

    // Whatever ends the program ends its server; the next start is clean and finds every
    // row committed before.
    void endedBySignal_data()
    {
        QTest::addColumn<int>("signal");
        // The rows run in this order on one installation, so each start also meets what the row
        // before left behind.
        QTest::newRow("SIGKILL") << int(SIGKILL);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }

    void endedBySignal()
    {
        QFETCH(int, signal);
        const QString datadir = m_own->bdd() + QStringLiteral("/data");
        const QString errlog = m_own->bdd() + QStringLiteral("/mysqld.err");
        // The server's error log grows over all runs; only the part after this offset belongs to
        // the start being checked.
        const int errBefore = readFile(errlog).size();
        Program p(m_own->environment(), m_own->log());
        QVERIFY2(p.waitFor("Database server ready: true"), p.output.right(3000).constData());
        const QByteArray started = readFile(errlog).mid(errBefore);
        // Crash recovery would mean that the server of an earlier run had been cut off rather than
        // shut down.
        QVERIFY2(!started.contains("crash recovery") && !started.contains("[ERROR]"), started.constData());
        QVERIFY(p.logged().contains("Installed DB version : 1"));

        QSqlDatabase db = m_own->db();
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM contact WHERE IdUser = 4242")));
        QVERIFY(q.next());
        // Rows from earlier signals stay in the table, so the final count is compared with this
        // one plus one.
        const int rows = q.value(0).toInt();
        q.prepare(QStringLiteral("INSERT INTO contact (IdUser, contactName) VALUES (4242, ?)"));
        // The row's name, such as SIGKILL, becomes the contact's name, so the inserted record can
        // be recognised after the restart.
        q.addBindValue(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        // Ends the test's own session before the signal, so it plays no part in the server's
        // shutdown.
        db.close();
        QCOMPARE(serverTreeOf(p.process.processId()).zombies, QList<qint64>{});

        ::kill(pid_t(p.process.processId()), signal);
        QVERIFY(p.waitEnd());
        // SIGKILL cannot be handled, so the program has no chance to stop its server; the server
        // has to end on its own and gets 30 seconds. The other signals lead to a normal exit with
        // code 0, and by then the server must already be gone.
        if (signal == SIGKILL) {
            QCOMPARE(p.process.exitStatus(), QProcess::CrashExit);
            QVERIFY(noServerWithin(datadir, 30000));
        } else {
            QCOMPARE(p.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.process.exitCode(), 0);
            QVERIFY(serversOn(datadir).isEmpty());
        }
        QVERIFY(!portAnswers(m_own->port));
        // Holds for SIGKILL too: even then the server shuts down in order.
        QVERIFY(readFile(errlog).trimmed().endsWith("Shutdown complete"));

        // The next start finds every row of the runs so far.
        Program next(m_own->environment(), m_own->log());
        QVERIFY2(next.waitFor("Database server ready: true"), next.output.right(3000).constData());
        QSqlDatabase again = m_own->db();
        QSqlQuery r(again);
        QVERIFY(r.exec(QStringLiteral("SELECT contactName FROM contact WHERE IdUser = 4242")));
        QStringList names;
        while (r.next())
            names << r.value(0).toString();
        QVERIFY2(names.contains(QString::fromLatin1(QTest::currentDataTag())), qPrintable(names.join(',')));
        // Together with the name check this shows that the new row is there and that none of the
        // earlier ones was lost.
        QCOMPARE(names.size(), rows + 1);
        again.close();
        ::kill(pid_t(next.process.processId()), SIGTERM);
        QVERIFY(next.waitEnd());
        QVERIFY(serversOn(datadir).isEmpty());
    }

    // A second program on the same installation refuses before it touches anything; the first
    // keeps its server and stops it when it closes.
    void secondProgramRefused()
    {
        QVERIFY2(m_world->seed(true, {{"Martin", "Paul", "Dr."}}), qPrintable(m_fx->lastError()));
        // The fixture's server has to release the data folder and the port before the program can
        // start its own on them.
        m_world->serverDown();
        const QString datadir = m_fx->bddFolder() + QStringLiteral("/data");
        const QString errlog = m_fx->bddFolder() + QStringLiteral("/mysqld.err");
        QTemporaryDir dir;
        const QString firstReport = dir.filePath(QStringLiteral("first.json"));
        const std::unique_ptr<QProcess> first = StartupWorld::launch(QStringLiteral("stay"), QString(), firstReport);
        // A report that is missing or half written parses to an empty object, so polling simply
        // goes on. The second condition stops the wait early if the program has ended, and the
        // check after it tells the two cases apart.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return QJsonDocument::fromJson(readFile(firstReport)).object().contains(QLatin1String("shown"))
                       || first->state() == QProcess::NotRunning;
            },
            120000));
        QVERIFY2(first->state() == QProcess::Running, first->readAll().right(3000).constData());
        const ServerTree tree = serverTreeOf(first->processId());
        QVERIFY(tree.server);
        QCOMPARE(tree.zombies, QList<qint64>{});
        // The full log and the settings' time of change are kept, so that after the second
        // program's attempt both can be compared for any difference.
        const QByteArray errBefore = readFile(errlog);
        const QDateTime settingsChanged =
            QFileInfo(m_fx->home().path() + QStringLiteral("/.config/Tovik/CHROMALYNE.conf")).lastModified();

        const QString secondReport = dir.filePath(QStringLiteral("second.json"));
        const std::unique_ptr<QProcess> second =
            StartupWorld::launch(QStringLiteral("close"), QStringLiteral("accept"), secondReport);
        const ProbeRun r = StartupWorld::finish(*second, secondReport, 60000);
        QVERIFY2(r.finished, qPrintable(r.output.right(3000)));
        QVERIFY(r.exitCode != 0);
        QVERIFY2(StartupWorld::sanitizerClean(r), qPrintable(r.output.right(6000)));
        QVERIFY(r.report.value("refused").toBool());
        // The refusal comes before the main window is constructed, not merely before it is shown.
        QVERIFY(!r.report.contains("constructed"));
        const QJsonArray boxes = r.report.value("boxes").toArray();
        QCOMPARE(field(boxes, "title"), QStringList{"CHROMALYNE"});
        QCOMPARE(field(boxes, "text"),
                 QStringList{"CHROMALYNE est déjà ouvert.\nUtilisez la fenêtre du logiciel déjà ouverte."});

        // Nothing of the installation changed: the same server, its log and the settings.
        QCOMPARE(serversOn(datadir), QList<qint64>{tree.server});
        QCOMPARE(readFile(errlog), errBefore);
        QCOMPARE(QFileInfo(m_fx->home().path() + QStringLiteral("/.config/Tovik/CHROMALYNE.conf")).lastModified(),
                 settingsChanged);
        // The fixture's connection dates from the server stopped above; closing and opening it
        // connects to the one the first program started.
        QSqlDatabase db = m_fx->local();
        db.close();
        QVERIFY(db.open());
        QCOMPARE(m_fx->scalarLocal(QStringLiteral("SELECT COUNT(*) FROM utilisateur")).toInt(), 1);
        db.close();
        // The refused second start must not have ended the first program.
        QVERIFY(first->state() == QProcess::Running);

        ::kill(pid_t(first->processId()), SIGTERM);
        const ProbeRun f = StartupWorld::finish(*first, firstReport, 90000);
        QVERIFY2(f.finished && f.exitCode == 0, qPrintable(f.output.right(3000)));
        QVERIFY(f.report.value("watcherThreadFinished").toBool());
        QVERIFY(serversOn(datadir).isEmpty());
        QVERIFY(readFile(errlog).trimmed().endsWith("Shutdown complete"));
    }

    // A server of this installation left running by an older run is stopped before the
    // program starts its own.
    void serverLeftBehindStoppedFirst()
    {
        QVERIFY(m_world->seed(true, {{"Martin", "Paul", "Dr."}}));
        m_world->serverDown();
        const QString bdd = m_fx->bddFolder();
        const QString datadir = QDir(bdd + QStringLiteral("/data")).canonicalPath();
        QProcess orphan;
        // The server accepts --defaults-file only as its first argument, so the others are
        // appended after it.
        QStringList args{"--defaults-file=" + bdd + "/my.cnf"};
        // Run as root, the server refuses to start unless that user is named explicitly.
        if (::getuid() == 0)
            args << QStringLiteral("--user=root");
        args << QStringList{"--basedir=" + bdd,
                            "--datadir=" + datadir,
                            "--socket=" + bdd + "/mysqld.sock",
                            "--pid-file=" + bdd + "/mysqld.pid",
                            "--log-error=" + bdd + "/mysqld.err",
                            "--tmpdir=" + bdd + "/tmp",
                            "--secure-file-priv=" + bdd + "/exchange",
                            "--port=" + QString::number(m_fx->localPort())};
        const QString server = systemProgram(QStringLiteral("mariadbd"));
        QVERIFY2(!server.isEmpty(), "mariadbd is neither on PATH nor in the system's folders");
        orphan.start(server, args);
        QVERIFY(orphan.waitForStarted(10000));
        // Waits until the old server is really serving; otherwise the program could meet one that
        // is still starting.
        QVERIFY(QTest::qWaitFor([&] { return portAnswers(m_fx->localPort()); }, 60000));
        // Taken once the old server is up, so the part read later begins with its shutdown and not
        // with its start.
        const int errBefore = readFile(bdd + QStringLiteral("/mysqld.err")).size();

        const ProbeRun r = m_world->run(QStringLiteral("close"), QString());
        QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.output.right(3000)));
        QVERIFY(r.report.value("everMapped").toBool());
        QVERIFY(r.report.value("boxes").toArray().isEmpty());
        // The old server is a child of this test, and waiting for it lets QProcess notice that it
        // has ended. The normal exit checked next means it was asked to stop, not killed.
        QVERIFY(orphan.state() == QProcess::NotRunning || orphan.waitForFinished(1000));
        QCOMPARE(orphan.exitStatus(), QProcess::NormalExit);
        QVERIFY(serversOn(datadir).isEmpty());
        // The older server shut down, then the program's own started on the free files.
        const QByteArray log = readFile(bdd + QStringLiteral("/mysqld.err")).mid(errBefore);
        QVERIFY2(!log.contains("[ERROR]"), log.constData());
        const int down = log.indexOf("Shutdown complete");
        // The search for "ready for connections" begins at the shutdown message, so it can only
        // match the program's own server starting afterwards.
        QVERIFY2(down >= 0 && log.indexOf("ready for connections", down) > down, log.constData());
    }

    // Something that holds the database port and never answers: the error box and a failed
    // exit within the connection's time-outs, no server left.
    void silentListenerOnThePort()
    {
        QVERIFY(m_world->seed(true, {{"Martin", "Paul", "Dr."}}));
        m_world->serverDown();
        QTcpServer silent;
        // The system completes incoming connections for a listening socket, so a client gets
        // through and then waits for a greeting that never comes. This is a different case from a
        // closed port, where connecting fails at once.
        QVERIFY(silent.listen(QHostAddress(QStringLiteral("127.0.0.1")), quint16(m_fx->localPort())));
        QElapsedTimer clock;
        clock.start();
        // The 90 seconds bound the whole run; a connection attempt without a time-out would show
        // up as an unfinished run.
        const ProbeRun r = m_world->run(QStringLiteral("close"), QStringLiteral("accept"), {}, 90000);
        QVERIFY2(r.finished, qPrintable(r.output.right(3000)));
        QVERIFY2(r.exitCode != 0, qPrintable(r.output.right(3000)));
        QVERIFY(StartupWorld::sanitizerClean(r));
        const QJsonArray boxes = r.report.value("boxes").toArray();
        QCOMPARE(field(boxes, "title"), QStringList{"Erreur"});
        QCOMPARE(field(boxes, "text"), QStringList{QString::fromUtf8(kInitError)});
        QVERIFY(!r.report.value("everMapped").toBool());
        QVERIFY(serversOn(m_fx->bddFolder() + QStringLiteral("/data")).isEmpty());
        // For information only; the measured time is not compared with anything.
        qInfo() << "error box and exit after" << clock.elapsed() << "ms";
    }
};

// Needs no GUI application here, since the windows belong to the child processes.
QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
