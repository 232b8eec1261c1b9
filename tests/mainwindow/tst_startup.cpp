// Start-up and shutdown of the program, run as child processes over the test's HOME.
#include "startupworld.h"

#include <hueward.h>
#include <mobileappserver.h>

#include <QColor>
#include <QDate>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

#include <signal.h>

// Starts the program as a child process through StartupWorld, with the answers to its dialogs
// scripted beforehand, then checks its exit, its output and the JSON report it leaves. One
// DbFixture and one StartupWorld serve all the tests, so a test first brings the settings or the
// databases into the state it needs. Most runs go through run(), which gives back a finished
// ProbeRun; the first start with photos uses launch() and finish() instead, because a phone client
// must talk to the program while it is alive. Two table-driven tests need no child and call static
// functions of Hueward directly.
class TestStartup : public QObject
{
    Q_OBJECT

private:
    // Declared before m_world, which is built from it: members are destroyed in reverse order, so
    // the world goes first.
    std::unique_ptr<DbFixture> m_fx;
    std::unique_ptr<StartupWorld> m_world;

    // The child reads and writes the same store, so this is how a test prepares its settings and
    // sees what it changed. QSettings can be neither copied nor moved; returning it by value works
    // because C++17 builds the object directly in the caller.
    static QSettings settings() { return QSettings(QStringLiteral("Tovik"), QStringLiteral("CHROMALYNE")); }

    // A database folder that looks installed but holds no server: nothing can start.
    QString brokenDatabaseFolder()
    {
        // The path is fixed under the fixture's home, so each data row reuses the folder: mkpath
        // accepts an existing one and WriteOnly truncates the old version file.
        const QString folder = m_fx->home().path() + QStringLiteral("/broken-bdd");
        QDir().mkpath(folder);
        QFile version(folder + QStringLiteral("/version"));
        version.open(QIODevice::WriteOnly);
        // Hueward::checkInstalledDB turns "1" into 1, as the row "one" below shows, which is what
        // makes the folder look installed.
        version.write("1");
        return folder;
    }

    // A missing file and an empty one both give an empty array. Parsed as JSON, that is an object
    // without keys, so a caller can poll a report before the child has written it.
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Runs the phone client of tools/ against the photo server on loopback; true when it ended
    // with status 0, with its standard output.
    static bool phoneClient(int port, const QStringList& arguments, QString* out = nullptr)
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            return false;
        QProcess client;
        // The script path is joined at compile time, so CHROMALYNE_SOURCE_DIR has to be a string
        // literal.
        client.start(python, QStringList{QStringLiteral(CHROMALYNE_SOURCE_DIR "/tools/phone-client/phone-client.py"),
                                         QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                                         QStringLiteral("--port"), QString::number(port)}
                                 + arguments);
        // waitForFinished also returns false when the client could not start or is still running
        // after 60 s; leaving then destroys the QProcess, which kills it. The exit code has a
        // meaning only after a normal exit, hence the order of the tests.
        if (!client.waitForFinished(60000) || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
            return false;
        // Written only on success, so a failed attempt leaves the caller's string alone. Trimming
        // drops the final newline and lets the reply be compared exactly.
        if (out)
            *out = QString::fromUtf8(client.readAllStandardOutput()).trimmed();
        return true;
    }

    // Keeps the order of the boxes, and a box without the field gives an empty string. The list is
    // thus as long as the array, and comparing it with an expected list also checks how many boxes
    // came and in which order.
    static QStringList texts(const QJsonArray& boxes, const char* field)
    {
        QStringList out;
        for (const QJsonValue& b : boxes)
            out << b.toObject().value(QLatin1String(field)).toString();
        return out;
    }

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<DbFixture>();
        QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
        m_world = std::make_unique<StartupWorld>(*m_fx);
    }

    // QtTest calls this even after initTestCase failed, when m_world may still be null.
    void cleanupTestCase()
    {
        if (m_world)
            m_world->serverDown();
    }

    // The expected value is -1 without a folder, -2 without a version file, and otherwise the
    // number in the file. "0", "abc" and an empty file all give 0, so the result does not tell
    // them apart.
    void checkInstalledDB_data()
    {
        QTest::addColumn<bool>("makeFolder");
        QTest::addColumn<bool>("makeFile");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("expected");
        QTest::newRow("no folder") << false << false << QByteArray() << -1;
        QTest::newRow("no version file") << true << false << QByteArray() << -2;
        QTest::newRow("zero") << true << true << QByteArray("0") << 0;
        QTest::newRow("not a number") << true << true << QByteArray("abc") << 0;
        QTest::newRow("empty") << true << true << QByteArray() << 0;
        QTest::newRow("one") << true << true << QByteArray("1") << 1;
        QTest::newRow("twelve") << true << true << QByteArray("12") << 12;
    }

    void checkInstalledDB()
    {
        QFETCH(bool, makeFolder);
        QFETCH(bool, makeFile);
        QFETCH(QByteArray, content);
        QFETCH(int, expected);
        QTemporaryDir base;
        // filePath only composes the name. Nothing exists there until makeFolder asks for it,
        // which is what the -1 row needs.
        const QString folder = base.filePath(QStringLiteral("BDD"));
        if (makeFolder)
            QVERIFY(QDir().mkpath(folder));
        // f lives only in this block, so it is closed and its content flushed before
        // checkInstalledDB reads the file.
        if (makeFile) {
            QFile f(folder + QStringLiteral("/version"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QCOMPARE(Hueward::checkInstalledDB(folder), expected);
    }

    // French gives no suffix whatever the region, Spanish and Catalan share the Spanish pages, and
    // the other locales tried, "C" included, fall back to English.
    void helpLanguageSuffix_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("French") << "fr_FR"
                                << "";
        QTest::newRow("French of Canada") << "fr_CA"
                                          << "";
        QTest::newRow("Spanish") << "es_ES"
                                 << "?lang=es";
        QTest::newRow("Catalan") << "ca_ES"
                                 << "?lang=es";
        QTest::newRow("German") << "de_DE"
                                << "?lang=en";
        QTest::newRow("English") << "en_US"
                                 << "?lang=en";
        QTest::newRow("C") << "C"
                           << "?lang=en";
    }

    void helpLanguageSuffix()
    {
        QFETCH(QString, locale);
        QFETCH(QString, suffix);
        QCOMPARE(Hueward::helpLanguageSuffix(locale), suffix);
    }

    // The database cannot be reached: only the error box, no window, a failed exit. The
    // constructor has written the settings and built the help menu meanwhile.
    void unreachableDatabase_data()
    {
        QTest::addColumn<QString>("lang");
        // With preset, an install date and path are already in the settings and must survive the
        // start; without it the program has to write them.
        QTest::addColumn<bool>("preset");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("dateFormat");
        QTest::newRow("fresh, French") << "fr_FR.UTF-8" << false << ""
                                       << "dd/MM/yyyy";
        QTest::newRow("installed, Spanish") << "es_ES.UTF-8" << true << "?lang=es"
                                            << "dd/MM/yyyy";
        QTest::newRow("fresh, Catalan") << "ca_ES.UTF-8" << false << "?lang=es"
                                        << "dd/MM/yyyy";
        QTest::newRow("fresh, German") << "de_DE.UTF-8" << false << "?lang=en"
                                       << "dd/MM/yyyy";
        QTest::newRow("fresh, United States") << "en_US.UTF-8" << false << "?lang=en"
                                              << "MM/dd/yyyy";
    }

    void unreachableDatabase()
    {
        QFETCH(QString, lang);
        QFETCH(bool, preset);
        QFETCH(QString, suffix);
        QFETCH(QString, dateFormat);
        {
            // The inner block destroys this QSettings before the child starts, which writes the
            // values out where the child can read them.
            QSettings s = settings();
            s.remove(QStringLiteral("DateInstall"));
            s.remove(QStringLiteral("InstallPath"));
            // A stale value, so that finding 1.201 after the run proves the program wrote its
            // version.
            s.setValue(QStringLiteral("Version"), QStringLiteral("0.9"));
            if (preset) {
                s.setValue(QStringLiteral("DateInstall"), QStringLiteral("01/02/2019"));
                s.setValue(QStringLiteral("InstallPath"), QStringLiteral("/opt/elsewhere"));
            }
            s.setValue(QStringLiteral("Database/folder"), brokenDatabaseFolder());
            s.setValue(QStringLiteral("Help/siteUrl"), QStringLiteral("https://help.test/"));
        }
        // LC_ALL overrides LANG and the other LC_ variables, so the child's language does not
        // depend on the environment the tests run in.
        const ProbeRun r =
            m_world->run(QStringLiteral("stay"), QStringLiteral("accept"), {{"LANG", lang}, {"LC_ALL", lang}}, 120000);
        // Removed before the first check: a failing check returns at once and would leave the
        // broken folder in the settings for the tests that follow.
        settings().remove(QStringLiteral("Database/folder"));
        QVERIFY2(r.finished, qPrintable(r.output.right(3000)));
        QVERIFY2(r.exitCode != 0, qPrintable(r.output.right(3000)));
        QVERIFY(StartupWorld::sanitizerClean(r));

        const QJsonArray boxes = r.report.value("boxes").toArray();
        // Comparing the whole list also proves that no second box followed the first.
        QCOMPARE(texts(boxes, "title"), QStringList{"Erreur"});
        QCOMPARE(
            texts(boxes, "text").value(0),
            QString(
                "Erreur d'initialisation.\nLe logiciel va se fermer. Veuillez vous reporter au manuel d'utilisation."));
        QVERIFY(!r.report.value("everMapped").toBool());

        // State the child recorded under "constructed", before any attempt to show the window:
        // both pages and the overlay are hidden, yet the watcher thread and the help menu are
        // already in place.
        const QJsonObject c = r.report.value("constructed").toObject();
        QVERIFY(c.value("dontShowOnScreen").toBool());
        QVERIFY(!c.value("mapped").toBool());
        QVERIFY(c.value("watcherOnOwnThread").toBool());
        QVERIFY(c.value("overlayHidden").toBool());
        QVERIFY(c.value("bothPagesHidden").toBool());
        QVERIFY(c.value("helpMenuOnButton").toBool());
        QStringList actions;
        for (const QJsonValue& v : c.value("helpActions").toArray())
            actions << v.toString();
        QCOMPARE(actions, (QStringList{"FAQ", "Tutoriels", "Version logicielle : 1.201", "Notifications"}));
        QStringList urls;
        for (const QJsonValue& v : c.value("helpUrls").toArray())
            urls << v.toString();
        // Each address is the base from Help/siteUrl, the path of the page, then the suffix of the
        // language. In the Spanish row the first one ends in faq/?lang=es, in the French row in
        // faq/.
        QCOMPARE(urls, (QStringList{"https://help.test/faq/" + suffix, "https://help.test/tutoriels/" + suffix}));
        QVERIFY(r.report.value("watcherThreadFinished").toBool());

        QSettings s = settings();
        QCOMPARE(s.value("Version").toString(), QString("1.201"));
        if (preset) {
            QCOMPARE(s.value("DateInstall").toString(), QString("01/02/2019"));
            QCOMPARE(s.value("InstallPath").toString(), QString("/opt/elsewhere"));
        } else {
            // The program takes its date format from its own locale, as the child had it.
            QCOMPARE(s.value("DateInstall").toString(), QDate::currentDate().toString(dateFormat));
            QCOMPARE(s.value("InstallPath").toString(), QStringLiteral(CHROMALYNE_BINARY_DIR "/bin"));
        }
    }

    // What the second phase shows for each state of the local database.
    void startStates_data()
    {
        // The answers are a script for the dialogs, and boxClasses lists the dialogs expected, in
        // order. "adduser:Martin:Paul:Dr." fills the add-user dialog, and the button then reads
        // "Dr. Martin" with the description " Paul"; the description starts with a space, and a
        // user without title shows the last name alone.
        QTest::addColumn<bool>("company");
        QTest::addColumn<QList<QStringList>>("users");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QStringList>("boxClasses");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QStringList>("buttonTexts");
        QTest::addColumn<QStringList>("buttonDescriptions");
        QTest::newRow("no company, first start given up")
            << false << QList<QStringList>{} << "reject" << QStringList{"FirstOpen"} << false << QStringList{}
            << QStringList{};
        QTest::newRow("company without user")
            << true << QList<QStringList>{} << "adduser:Martin:Paul:Dr." << QStringList{"qDialogAddUser"} << true
            << QStringList{"Dr. Martin"} << QStringList{" Paul"};
        QTest::newRow("company and users")
            << true << QList<QStringList>{{"Durand", "Anne", ""}, {"Martin", "Paul", "Dr."}} << "" << QStringList{}
            << true << QStringList{"Dr. Martin", "Durand"} << QStringList{" Paul", " Anne"};
    }

    // Seeds the local database, lets the program start and close by itself, then compares the
    // report with the row. addUserWhileMapped is read with a default of true, so a report without
    // that entry fails instead of passing unnoticed.
    void startStates()
    {
        QFETCH(bool, company);
        QFETCH(QList<QStringList>, users);
        QFETCH(QString, answers);
        QFETCH(QStringList, boxClasses);
        QFETCH(bool, shown);
        QFETCH(QStringList, buttonTexts);
        QFETCH(QStringList, buttonDescriptions);
        QVERIFY2(m_world->seed(company, users), qPrintable(m_fx->lastError()));
        const ProbeRun r = m_world->run(QStringLiteral("close"), answers);
        QVERIFY2(r.finished, qPrintable(r.output.right(3000)));
        // Giving up the first start is a normal end too: the row that shows no window must also
        // exit with 0.
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        QVERIFY(StartupWorld::sanitizerClean(r));
        QCOMPARE(texts(r.report.value("boxes").toArray(), "class"), boxClasses);
        QCOMPARE(r.report.value("everMapped").toBool(), shown);
        // Without a window the report has no "shown" entry, and the checks below would have
        // nothing to read.
        if (!shown) {
            QVERIFY(!r.report.contains("shown"));
            return;
        }
        // The add-user dialog came before the window was mapped.
        if (!boxClasses.isEmpty())
            QVERIFY(!r.report.value("addUserWhileMapped").toBool(true));
        const QJsonObject s = r.report.value("shown").toObject();
        QVERIFY(s.value("userPage").toBool());
        QCOMPARE(s.value("companyName").toString(), QString("Cabinet Lumière"));
        QStringList got, descriptions;
        for (const QJsonValue& b : s.value("userButtons").toArray()) {
            got << b.toObject().value("text").toString();
            descriptions << b.toObject().value("description").toString();
        }
        QCOMPARE(got, buttonTexts);
        QCOMPARE(descriptions, buttonDescriptions);
        // The photo server must already run under the company's name by the time the window shows;
        // firstStartReceivesPhotos relies on this to send its pictures.
        QVERIFY(s.value("photoServerUdp").toBool());
        QVERIFY(s.value("photoServerTcp").toBool());
        QCOMPARE(s.value("photoServerName").toString(), QString("Cabinet Lumière"));
    }

    // The company the first start creates, or restores from the cloud, is loaded like one found
    // at start-up: the phone app finds the program under its name and sends its photos in the
    // same run, before any restart.
    void firstStartReceivesPhotos_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QStringList>("boxClasses");
        QTest::addColumn<QString>("companyName");
        // The test body creates the cloud account with the same literal, so the two must be
        // changed together.
        const QString password = QStringLiteral("P7Z9YP6R5C6J6I0C0Z0U");
        // The steps are separated by semicolons and match the boxes one by one: "create" answers
        // FirstOpen, "accept" FirstOpenNext and "adduser" the user dialog. In the next row
        // "acceptwhen" holds the address page open until the named file exists.
        QTest::newRow("company created") << false << "0CAB-PH-OTOS0001"
                                         << "create:Cabinet des Tilleuls:0CAB-PH-OTOS0001:" + password
                                                + ";accept;adduser:Martin:Paul:Dr."
                                         << QStringList{"FirstOpen", "FirstOpenNext", "qDialogAddUser"}
                                         << "Cabinet des Tilleuls";
        // The address page of the first start still open: the company exists and is loaded.
        QTest::newRow("company created, address page open")
            << false << "0CAB-PH-OTOS0003"
            << "create:Cabinet des Tilleuls:0CAB-PH-OTOS0003:" + password
                   + ";acceptwhen:%DIR%/address-done;adduser:Martin:Paul:Dr."
            << QStringList{"FirstOpen", "FirstOpenNext", "qDialogAddUser"} << "Cabinet des Tilleuls";
        // A single box is expected: the cloud company is seeded with a user, so after the restore
        // there is no need to ask for one.
        QTest::newRow("company restored from the cloud")
            << true << "1LAB-PH-OTOS0002"
            << "restore:1LAB-PH-OTOS0002:" + password << QStringList{"FirstOpen"} << "Laboratoire Azur";
    }

    // Follows the program while it runs: launch, discovery by the phone, upload, check of the
    // stored pictures, then SIGTERM and a check of the exit. The row with %DIR% does discovery and
    // upload before the address page closes, the others once the user page shows.
    void firstStartReceivesPhotos()
    {
        QFETCH(bool, restore);
        QFETCH(QString, login);
        QFETCH(QString, answers);
        QFETCH(QStringList, boxClasses);
        QFETCH(QString, companyName);
        DB_REQUIRE_CLOUD(*m_fx);
        // Seeded without a company, which is what sends the program into its first start.
        QVERIFY2(m_world->seed(false), qPrintable(m_fx->lastError()));
        m_fx->clearCloud({"societe", "utilisateur", "societeData", "installLog"});
        // The account exists in every row; only the restore row also puts a company and a user
        // behind it.
        QVERIFY2(m_fx->createCloudAccount(login, QStringLiteral("P7Z9YP6R5C6J6I0C0Z0U")),
                 qPrintable(m_fx->lastError()));
        if (restore) {
            const uint id = SocieteFixture::seedCloudCompany(*m_fx, login, {{"version", 1.201}});
            QVERIFY(id);
            QVERIFY(SocieteFixture::seedCloudUser(*m_fx, id, "Durand", "Anne"));
        }
        // Photos left by an earlier run would break the check for exactly one folder further down.
        QDir(MobileAppServer::DEFAULT_PATH()).removeRecursively();

        // The child runs a database server of its own, so the one the test uses has to be down
        // first.
        m_world->serverDown();
        StartupWorld::isolatePeers();
        // The client has to call the port the child reads from the same settings. toInt gives 0
        // for a missing or unreadable value, which the next check refuses.
        const int port = settings().value(QStringLiteral("MobileApp/port")).toInt();
        QVERIFY(port > 0);
        // Declared before child and ender, so it is destroyed after them: the program has ended
        // before the folder with its report disappears.
        QTemporaryDir dir;
        const QString reportFile = dir.filePath(QStringLiteral("report.json"));
        const QString addressDone = dir.filePath(QStringLiteral("address-done"));
        // Has to be looked up before the next line replaces the marker.
        const bool duringAddress = answers.contains(QLatin1String("%DIR%"));
        answers.replace(QLatin1String("%DIR%"), dir.path());
        const std::unique_ptr<QProcess> child = StartupWorld::launch(QStringLiteral("stay"), answers, reportFile);
        // A check that fails ends the program as the session would, so that it stops its server.
        const std::unique_ptr<QProcess, void (*)(QProcess*)> ender(child.get(), [](QProcess* p) {
            // Once the process has ended, processId() is 0, and kill(0, SIGTERM) would signal the
            // whole process group, this test included. This is also the way out after a run that
            // went through finish().
            if (p->state() == QProcess::NotRunning)
                return;
            ::kill(pid_t(p->processId()), SIGTERM);
            p->waitForFinished(90000);
        });
        const auto shownReached = [&] {
            // A report that is missing or half written does not parse and counts as not yet shown,
            // so the poll simply goes on. A dead child also ends the wait, instead of letting it
            // run for 180 s; callers therefore check afterwards that the program still runs.
            return QJsonDocument::fromJson(readFile(reportFile)).object().contains(QLatin1String("shown"))
                   || child->state() == QProcess::NotRunning;
        };
        // Discovery, then an upload of the four photos, as the phone does: while the address
        // page is open, or once the user page shows.
        QString reply;
        // The client is tried again and again, since the program may not be listening yet. The
        // wait also stops when the window shows or the child dies, and the check after it tells
        // that case from a reply.
        if (duringAddress) {
            QVERIFY(QTest::qWaitFor(
                [&] { return phoneClient(port, {QStringLiteral("--discover-only")}, &reply) || shownReached(); },
                180000));
            QVERIFY2(!shownReached(), "the address page was closed before the phone found the program");
        } else {
            // Once the window shows the photo server is up, so a single discovery has to succeed.
            QVERIFY(QTest::qWaitFor(shownReached, 180000));
            QVERIFY2(child->state() == QProcess::Running, child->readAll().right(3000).constData());
            QVERIFY(phoneClient(port, {QStringLiteral("--discover-only")}, &reply));
        }
        QCOMPARE(reply, "HuewardServer;" + companyName);
        const QStringList names{"VISAGE", "GROSPLAN", "ECARTEUR", "ECARTEUR2"};
        QStringList arguments{QStringLiteral("--name"), QStringLiteral("Phone of Anna")};
        for (int k = 0; k < names.size(); ++k) {
            // Widths run from 40 to 43, one per picture, so the size alone tells later which shot
            // was stored under which name. Size survives JPEG compression exactly, which colours
            // do not.
            QImage picture(40 + k, 30, QImage::Format_RGB32);
            picture.fill(QColor(180, 90 + 20 * k, 60));
            const QString file = dir.filePath(QStringLiteral("shot%1.jpg").arg(k));
            QVERIFY(picture.save(file, "JPG"));
            // The client takes NAME=file, for example VISAGE= followed by the path of shot0.jpg.
            arguments << names[k] + QLatin1Char('=') + file;
        }
        QVERIFY(phoneClient(port, arguments));
        QStringList folders;
        // The lambda is called anew at each try, because another process writes the files and they
        // may appear a little later. It also leaves the folder name in folders for the checks
        // below.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Exactly one folder is tested first, so first() is never called on an empty list.
                // The folder name is appended without a separator, so DEFAULT_PATH() has to end
                // with one.
                folders = QDir(MobileAppServer::DEFAULT_PATH()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
                return folders.size() == 1
                       && QDir(MobileAppServer::DEFAULT_PATH() + folders.first()).entryList(QDir::Files).size() == 4;
            }(),
            30000);
        // The folder is named after the phone, followed by a space and a part that is not checked.
        QVERIFY2(folders.first().startsWith(QStringLiteral("Phone of Anna ")), qPrintable(folders.first()));
        if (duringAddress) {
            // The file's existence releases the "acceptwhen" step. By now the photos are stored,
            // so they were received while the address page was open.
            QVERIFY(QFile(addressDone).open(QIODevice::WriteOnly));
            QVERIFY(QTest::qWaitFor(shownReached, 180000));
            QVERIFY2(child->state() == QProcess::Running, child->readAll().right(3000).constData());
        }
        const QJsonObject shown = QJsonDocument::fromJson(readFile(reportFile)).object().value("shown").toObject();
        QCOMPARE(shown.value("companyName").toString(), companyName);
        QCOMPARE(shown.value("photoServerName").toString(), companyName);
        for (int k = 0; k < names.size(); ++k) {
            const QImage stored(MobileAppServer::DEFAULT_PATH() + folders.first() + '/' + names[k] + ".jpg");
            // An image that cannot be loaded has the size 0 x 0, so a missing or damaged file
            // fails here too.
            QCOMPARE(stored.size(), QSize(40 + k, 30));
        }

        ::kill(pid_t(child->processId()), SIGTERM);
        // Exit status 0 after SIGTERM shows that the program handles the signal as an ordinary
        // close rather than dying from it.
        const ProbeRun r = StartupWorld::finish(*child, reportFile, 90000);
        QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.output.right(3000)));
        QVERIFY2(StartupWorld::sanitizerClean(r), qPrintable(r.output.right(6000)));
        QCOMPARE(texts(r.report.value("boxes").toArray(), "class"), boxClasses);
        // Reached only when every check passed; after a failure, the removal at the start of the
        // next row does this work.
        QDir(MobileAppServer::DEFAULT_PATH()).removeRecursively();
    }

    // A close with two transfers running waits for both, joins the watcher and stops the
    // server cleanly: the next start has nothing to recover.
    void closeWaitsForTransfers()
    {
        // A company with a user, so that the start goes straight to the user page with no dialog
        // to answer.
        QVERIFY(m_world->seed(true, {{"Martin", "Paul", "Dr."}}));
        const ProbeRun r = m_world->run(QStringLiteral("transfers"), QString());
        QVERIFY2(r.finished, qPrintable(r.output.right(3000)));
        QVERIFY2(r.exitCode == 0, qPrintable(r.output.right(3000)));
        QVERIFY(StartupWorld::sanitizerClean(r));
        QCOMPARE(r.report.value("transfersRunning").toInt(), 2);
        QCOMPARE(r.report.value("downloadListAtEnd").toInt(), 0);
        QVERIFY(r.report.value("watcherThreadFinished").toBool());
        QVERIFY(r.report.value("overlayTexts").toArray().contains(QString("Fermeture en cours. Patientez...")));
        // The overlay must have advanced by at least one step, not merely have been displayed.
        QVERIFY(r.report.value("overlayMaxValue").toInt() >= 1);
        // The second transfer ends about 2.4 s after the close began.
        QVERIFY2(r.report.value("elapsedMs").toInt() >= 2000,
                 qPrintable(QString::number(r.report.value("elapsedMs").toInt())));

        // Nothing listens on the server's port any more.
        QTcpSocket socket;
        // The fixture knows the port the program's server used; a connection that succeeds would
        // mean the server outlived the program.
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_fx->localPort()));
        QVERIFY(!socket.waitForConnected(2000));

        QFile log(m_fx->bddFolder() + QStringLiteral("/mysqld.err"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Kept whole because its length is the offset at which the next start's messages begin.
        const QByteArray before = log.readAll();
        QVERIFY2(before.trimmed().endsWith("Shutdown complete"), before.right(500).constData());
        // A QFile that is already open cannot be opened again, and the same object reads the log
        // once more below.
        log.close();
        QVERIFY(m_world->serverUp());
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The server appends to its log, so skipping the old length leaves only what the new start
        // wrote.
        const QByteArray after = log.readAll().mid(before.size());
        // Without new lines the check for recovery messages would pass on an empty text and prove
        // nothing.
        QVERIFY(!after.isEmpty());
        QVERIFY2(!after.contains("crash recovery") && !after.contains("Recovering"), after.constData());
    }
};

// No GUI application is needed here: the windows live in the child processes, and QImage works
// without one. The core application provides the event loop that qWaitFor needs.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
