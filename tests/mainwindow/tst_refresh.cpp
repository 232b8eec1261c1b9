// The refresh of the lists from the cloud and the automatic acceptance and export of a
// laboratory's waiting orders, against the real servers.

#include "caseworld.h"
#include <roadinstallation.h>

#include <fiche.h>
#include <messenger.h>
#include <modalcloser.h>
#include <scrolltext.h>

#include <JlCompress.h>

#include <QDirIterator>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <quazip.h>

// Drives a laboratory's main window through its refresh and checks what is left in the local
// database, on the cloud, in the export and archive folders and in the message boxes. initTestCase
// starts the window's world and two peer installations once; init then clears the shared state
// before each test row. Orders come in either directly, through seedOrder, or from the practice
// peer, which adds and sends a real case. The refresh can raise modal boxes, so a test queues its
// answers in closer before the call that raises them and afterwards compares the number handled.
class TestRefresh : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
    // _data is not a test: it fills the rows for the slot of the same name, which then runs once
    // per row.
    void initTestCase();
    void cleanupTestCase();
    void init();

    void preferences_data();
    void preferences();
    void zipName_data();
    void zipName();
    void zipNeverReplacesAnother();

    void guardsLeaveEverything_data();
    void guardsLeaveEverything();
    void withoutCloudIdsTheDateIsInvalid();
    void autoExportNeedsBothFlags();
    void threeOrdersSecondFails();
    void exportWithoutNames();
    void sameNamesKeepBothZips_data();
    void sameNamesKeepBothZips();
    void practiceSendsLabPicksUp_data();
    void practiceSendsLabPicksUp();
    void exportFailures_data();
    void exportFailures();
    void ordersOfANewerVersionWarn_data();
    void ordersOfANewerVersionWarn();
    void orderTakenByColleagueLeavesOnce_data();
    void orderTakenByColleagueLeavesOnce();
    void importedRecordSentStaysOnce();

private:
    // An order from a practice to this laboratory, waiting: cloud row, commandes row, local copy.
    uint seedOrder(const QString& practice, const QString& number, uint* cloudId);
    // Runs a one-value query with the id bound to its single placeholder. The key differs between
    // the databases: the cloud's fiche is found by idFicheCloud, while the local one has its own
    // idFiche and refers to the cloud row by idCloudFiche.
    QVariant cloud(const QString& sql, uint id) { return world->fx->scalarCloud(sql, {id}); }
    QVariant local(const QString& sql, uint id) { return world->fx->scalarLocal(sql, {id}); }
    // Returns the entries sorted, so that a test can compare them with a literal list whatever
    // order they were written in. A zip that does not open gives an empty list, and so a failed
    // comparison.
    static QStringList zipEntries(const QString& path)
    {
        QuaZip zip(path);
        if (!zip.open(QuaZip::mdUnzip))
            return {};
        QStringList names = zip.getFileNameList();
        names.sort();
        return names;
    }
    // Writes the preferences string of this laboratory to the local database, where the next
    // refresh finds it; call it before that refresh. The QVERIFY returns from this helper only,
    // not from the test that called it.
    void setPrefs(const QString& prefs)
    {
        QVERIFY(world->window->sqlTools->setProsthesistPreferencesLocal(world->cloudCompanyId, prefs));
    }
    // A colon separates key from value in the preferences, so one inside a folder has to travel as
    // U+0001: "C:/Lab" is stored as "C", U+0001, "/Lab". The parser turns it back, as the rows of
    // preferences_data show.
    static QString encoded(QString folder) { return folder.replace(QLatin1Char(':'), QChar(0x0001)); }
    // Needs the pdftotext program on the path; the "-" argument sends the text to standard output.
    // If the program does not start or takes over a minute, the result is a null string.
    static QString pdfText(const QString& path)
    {
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        if (!text.waitForFinished(60000))
            return QString();
        return QString::fromUtf8(text.readAllStandardOutput());
    }
    // Full paths of the PDFs at any depth under the archive root, sorted because the iterator
    // promises no order. Since init deletes that root, the count covers the current test row
    // alone.
    QStringList archives() const
    {
        QStringList pdfs;
        QDirIterator it(world->window->archiveRoot(), {QStringLiteral("*.pdf")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            pdfs << it.next();
        pdfs.sort();
        return pdfs;
    }
    // The patient's columns of an export file, as the program's own import reads them back.
    QStringList exportedNames(const QString& zip);
    // Bare file names, so callers put the folder in front again. Folders that happen to end in
    // .zip are not counted, and a folder that does not exist gives an empty list, which
    // exportFailures relies on.
    QStringList zipsIn(const QString& folder) const
    {
        return QDir(folder).entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name);
    }
    // Looks at the tiles as they stand at this moment. Layout items that hold no widget, or
    // another kind of widget, fail the cast and are skipped. A tile may appear after the refresh
    // has returned, so tests that expect one poll this.
    bool hasTile(uint idFiche) const
    {
        Hueward* w = world->window;
        for (int i = 0; i < w->ficheCoursLayout->count(); ++i)
            if (auto* t = qobject_cast<FicheButton*>(w->ficheCoursLayout->itemAt(i)->widget()))
                if (t->getFicheId() == idFiche)
                    return true;
        return false;
    }

    // Created in initTestCase and shared by all the tests, which is why a test that alters the
    // window has to put it back.
    std::unique_ptr<CaseWorld> world;
    // Answers the modal boxes. Its count of handled boxes is not set back between tests, so each
    // test notes the count before the call and compares the difference.
    ModalCloser* closer = nullptr;
    // Cloud id of the practitioner that init seeds again before each row; seeded orders carry it
    // as their sender in idCloudUser1.
    uint practitionerId = 0;
    QTemporaryDir exports;
    // The practice that sends orders to this laboratory, in a process of its own.
    RoadInstallation practice;
    // Cloud company of the practice peer, seeded once. The orders that seedOrder makes belong to
    // company 9001 instead.
    uint practiceCompanyId = 0;
    static constexpr uint PRACTICE_USER_CLOUD_ID = 501;
    // Another user of this laboratory, on an installation of its own.
    RoadInstallation colleague;
    // One above the id of this window's user, so that idCloudUser2 tells which of the two
    // laboratory users took an order.
    static constexpr uint COLLEAGUE_CLOUD_ID = CaseWorld::USER_CLOUD_ID + 1;
    // The boxes titled `title` among those handled from `first` on.
    int boxesTitled(const QString& title, int first) const
    {
        int n = 0;
        const QList<ModalCloser::Seen> seen = closer->seen();
        // The list of seen boxes grows with the handled count, so a count taken before a call is
        // also the index of the first box that the call raised.
        for (int i = first; i < seen.size(); ++i)
            n += seen.at(i).title == title ? 1 : 0;
        return n;
    }
    // The practice's local cases whose column `column` holds `value`.
    int practiceRows(const QString& column, const QString& value)
    {
        int n = 0;
        // Asks the practice's process for its rows at each call, so the result is current. The
        // columns arrive as text, hence ids are compared as strings.
        for (const QJsonValue& r : CALL_OK(practice, QStringLiteral("rows")).value(QStringLiteral("rows")).toArray())
            n += r.toObject().value(column).toString() == value ? 1 : 0;
        return n;
    }
};

// The order matters: the world comes first because the peers log in with its company ids, and the
// practice's company has to exist before the practice logs in. If a check fails here, Qt Test runs
// none of the test functions.
void TestRefresh::initTestCase()
{
    world = std::make_unique<CaseWorld>();
    world->laboratory = true;
    QVERIFY2(world->start(), qPrintable(world->why));
    closer = new ModalCloser(this);

    practiceCompanyId =
        SocieteFixture::seedCloudCompany(*world->fx, DbFixture::cloudLogin(), {{"nom", "Cabinet du Parc"}});
    QVERIFY(practiceCompanyId);
    QVERIFY2(practice.startReady(QStringLiteral(CHROMALYNE_PRACTICE_PEER), QStringLiteral("Europe/Paris")),
             qPrintable(practice.why));
    // The practice logs in with the same cloud login under which its company was seeded just
    // above. A peer takes its arguments as strings and answers with a JSON object; the whole
    // answer is printed when "ok" is not true.
    const QJsonObject login =
        practice.call({QStringLiteral("login"), DbFixture::cloudLogin(), DbFixture::cloudPassword(),
                       QString::number(practiceCompanyId), QString::number(PRACTICE_USER_CLOUD_ID)});
    QVERIFY2(login.value(QStringLiteral("ok")).toBool(), QJsonDocument(login).toJson().constData());
    QVERIFY2(colleague.startReady(QStringLiteral(CHROMALYNE_PRACTICE_PEER), QStringLiteral("Europe/Paris")),
             qPrintable(colleague.why));
    // The colleague runs the same peer program as the practice but logs in to this laboratory's
    // own company, so it differs from the window under test by its user and its installation.
    const QJsonObject colleagueLogin =
        colleague.call({QStringLiteral("login"), DbFixture::labLogin(), DbFixture::labPassword(),
                        QString::number(world->cloudCompanyId), QString::number(COLLEAGUE_CLOUD_ID)});
    QVERIFY2(colleagueLogin.value(QStringLiteral("ok")).toBool(), QJsonDocument(colleagueLogin).toJson().constData());
}

// The peers stop before the world goes, since they work with the databases it set up.
void TestRefresh::cleanupTestCase()
{
    practice.stop();
    colleague.stop();
    world.reset();
}

// Runs before every test function and again before every data row. The peers are cleared along
// with the world, because their local cases would otherwise carry over and upset the row counts.
void TestRefresh::init()
{
    world->reset();
    world->fx->clearCloud({"utilisateur"});
    practitionerId = SocieteFixture::seedCloudUser(*world->fx, 9001, QStringLiteral("Bernard"), QStringLiteral("Anne"));
    QVERIFY(practitionerId);
    // A silent refresh lowers this flag for one run. It is raised again here so that a row that
    // stopped halfway does not hide the next row's result box.
    world->window->showAutoExportResult = true;
    // An empty string leaves the automatic handling off; tests that want it write their own
    // preferences.
    setPrefs(QString());
    QVERIFY(practice.call({QStringLiteral("clear")}).value(QStringLiteral("ok")).toBool());
    QVERIFY(colleague.call({QStringLiteral("clear")}).value(QStringLiteral("ok")).toBool());
    QDir(world->window->archiveRoot()).removeRecursively();
    // An answer still queued means that the previous row expected a box that never came. Left in
    // the queue, it would be spent on the first box of this row.
    QCOMPARE(closer->pendingAnswers(), 0);
}

// Writes one waiting order in three places: the cloud's fiche, a commandes row pointing at it, and
// the local copy. The local copy comes last because it needs the id that the cloud insert returns.
// The result is the local idFiche, or 0 if the cloud row could not be made; cloudId must not be
// null, as it is written either way.
uint TestRefresh::seedOrder(const QString& practice, const QString& number, uint* cloudId)
{
    FicheSeed seed;
    seed.idCloudUser1 = practitionerId;
    // The sender is company 9001, the one init gives the practitioner; idCloudSociete2 makes this
    // laboratory the receiver.
    seed.idCloudSociete = 9001;
    seed.idCloudSociete2 = world->cloudCompanyId;
    seed.nom_societe1 = practice;
    seed.nom_societe2 = QStringLiteral("Labo Lumière");
    // The zip's name puts the first name before the family name: "Dado Roux".
    seed.nom = QStringLiteral("Roux");
    seed.prenom = QStringLiteral("Dado");
    // State 1 with no idCloudUser2 is an order that nobody has taken yet. Shipping moves
    // avancement to 2, and etat in commandes from 1 to 2 with it.
    seed.avancement = 1;
    seed.send = 1;
    seed.blobs = FicheSeed::Blobs::Light;
    // Recent, so that the list's deadline rules leave the order alone.
    seed.date_creation = QDateTime::currentDateTimeUtc().addSecs(-3600);
    seed.date_modif = seed.date_creation;
    // Almost twenty days ahead of now. Shipping replaces this date with the current time, so the
    // tests can tell a rewritten date from the seeded one.
    seed.dateDeliver = seed.date_creation.addDays(20);
    // The order number sits behind a key in this column: "A12" is stored as "numBonCommande:A12",
    // and only "A12" goes into the zip's name.
    seed.VARCHAR1 = number.isEmpty() ? QString() : QStringLiteral("numBonCommande:") + number;
    *cloudId = world->fx->insertCloud(QStringLiteral("fiche"), seed.cloudRow());
    if (!*cloudId)
        return 0;
    world->fx->insertCloud(QStringLiteral("commandes"), {{"loginEmetteur", "0000042"},
                                                         {"loginLaboratoire", DbFixture::labLogin()},
                                                         {"etat", 1},
                                                         {"idCloudFiche", *cloudId}});
    seed.idCloudFiche = *cloudId;
    return world->insert(seed);
}

// The string is a list of key:value pairs separated by semicolons. The rows fix how strictly it is
// read.
void TestRefresh::preferences_data()
{
    QTest::addColumn<QString>("prefs");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("exportAuto");
    QTest::addColumn<bool>("useName");
    QTest::addColumn<QString>("folder");
    QTest::newRow("empty") << QString() << false << false << false << QString();
    // U+0001 stands for a colon and U+0002 for a semicolon, the two characters the format keeps
    // for itself.
    QTest::newRow("all needed, folder decoded")
        << QStringLiteral("prefAutoAccept:needed;prefFicheAuto:needed;prefFicheAutoName:needed;"
                          "prefAutoAcceptFolder:C\u0001/Lab\u0002A")
        << true << true << true << QStringLiteral("C:/Lab;A");
    // Three ways to leave a flag off: a key in the wrong case, "Needed" with a capital, and a
    // value other than "needed".
    QTest::newRow("case and value are exact")
        << QStringLiteral("prefautoaccept:needed;prefFicheAuto:Needed;prefFicheAutoName:useless") << false << false
        << false << QString();
    // "prefFicheAuto:needed:x" splits into three parts and is dropped whole, while the pair before
    // it still counts. This is why a folder's colon has to be encoded.
    QTest::newRow("three parts ignored") << QStringLiteral("prefAutoAccept:needed;prefFicheAuto:needed:x") << true
                                         << false << false << QString();
    // The later "useless" does not clear a flag already set by "needed", whereas each folder
    // replaces the one before it: /a, then /b, gives /b.
    QTest::newRow("a set flag stays, last folder wins")
        << QStringLiteral("prefFicheAuto:needed;prefFicheAuto:useless;prefAutoAcceptFolder:/a;"
                          "prefAutoAcceptFolder:/b")
        << false << true << false << QStringLiteral("/b");
}

// The parser is a static function called with the string alone, so these rows involve neither the
// window nor a database.
void TestRefresh::preferences()
{
    QFETCH(QString, prefs);
    const Hueward::RefreshPreferences p = Hueward::parseRefreshPreferences(prefs);
    QTEST(p.autoAccept, "accept");
    QTEST(p.autoExport, "exportAuto");
    QTEST(p.useName, "useName");
    QTEST(p.folder, "folder");
}

void TestRefresh::zipName_data()
{
    QTest::addColumn<QString>("practice");
    QTest::addColumn<QString>("patient");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "Cabinet Dadiro"
                           << "Dado Roux"
                           << "A12"
                           << "Cabinet Dadiro - Dado Roux - A12.zip";
    // The separator before the number stays even when the number is empty, so the name ends in " -
    // .zip".
    QTest::newRow("no order number") << "Cabinet Dadiro"
                                     << "Dado Roux"
                                     << ""
                                     << "Cabinet Dadiro - Dado Roux - .zip";
    // A slash in the practice's name becomes an underscore; kept as it is, it would point to a
    // subfolder "Cabinet A".
    QTest::newRow("slash stays in the folder") << "Cabinet A/B"
                                               << "Dado Roux"
                                               << "A12"
                                               << "Cabinet A_B - Dado Roux - A12.zip";
    // Control characters are removed and not replaced by a space: the tab between "Dado" and
    // "Roux" leaves "DadoRoux", while the ordinary space after U+0007 remains.
    QTest::newRow("control characters dropped") << QStringLiteral("Cabinet\u0007 Da\ndiro") << "Dado\tRoux"
                                                << QStringLiteral("A\u001b12") << "Cabinet Dadiro - DadoRoux - A12.zip";
    // 400 bytes of four-byte characters: cut to the 255-byte limit without splitting one.
    QTest::newRow("long names cut on whole characters") << QString::fromUtf8("😀").repeated(100) << "Dado Roux"
                                                        << "A12" << QString::fromUtf8("😀").repeated(62) + ".zip";
}

// autoExportZipPath does more than compose a name: it creates the file to hold the name for the
// zip. Each row has a new folder, so the plain name is free and the cloud id, 77, does not show.
void TestRefresh::zipName()
{
    QFETCH(QString, practice);
    QFETCH(QString, patient);
    QFETCH(QString, number);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = Hueward::autoExportZipPath(dir.path(), practice, patient, number, 77);
    QCOMPARE(path, dir.path() + QLatin1Char('/') + name);
    // The limit counts UTF-8 bytes and not QString characters, so the name is converted before it
    // is measured.
    QVERIFY(QFileInfo(path).fileName().toUtf8().size() <= 255);
    // The file has to lie directly in the given folder, whatever the names contain.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    QVERIFY(QFileInfo(path).isFile()); // taken for the zip
}

// Names are tried in a fixed order: the plain one, the one with the cloud id, then the same with
// (2), (3) and so on. Each call takes the name it returns, so the next call finds it in use.
void TestRefresh::zipNeverReplacesAnother()
{
    QTemporaryDir dir;
    // Zips of other orders with the same names, and a link standing where the next would go.
    const QString first = Hueward::autoExportZipPath(dir.path(), "P", "A B", "N", 77);
    QCOMPARE(first, dir.path() + "/P - A B - N.zip");
    // The first call has already created the plain name, so this order gets its cloud id, 78,
    // added.
    const QString second = Hueward::autoExportZipPath(dir.path(), "P", "A B", "N", 78);
    QCOMPARE(second, dir.path() + "/P - A B - N - 78.zip");
    // Gives both files a content, so that a later call that emptied or replaced one of them would
    // be noticed.
    for (const QString& path : {first, second}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier order");
    }
    QTemporaryDir elsewhere;
    // The link points to a file that does not exist. A plain existence test follows the link and
    // would call the name free, and writing through it would create the file in the other folder.
    // The name with (2) must therefore be passed over.
    QVERIFY(QFile::link(elsewhere.path() + "/target.zip", dir.path() + "/P - A B - N - 78 (2).zip"));

    // Both names of the order taken: the next free one, each earlier file left as it was.
    QCOMPARE(Hueward::autoExportZipPath(dir.path(), "P", "A B", "N", 78), dir.path() + "/P - A B - N - 78 (3).zip");
    for (const QString& path : {first, second}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("earlier order"));
    }
    // Had the link been opened for writing, its target would exist now.
    QVERIFY(!QFileInfo::exists(elsewhere.path() + "/target.zip"));

    // A folder where no file can be made gives no name.
    QCOMPARE(Hueward::autoExportZipPath(dir.path() + "/absent", "P", "A B", "N", 78), QString());

    // Names holding placeholders keep them: the cloud id goes only where it belongs.
    QFile percent(dir.path() + "/P%1 - %2 - N.zip");
    // Takes the plain name, so that the call below has to add the cloud id.
    QVERIFY(percent.open(QIODevice::WriteOnly));
    percent.close();
    // If the name were built with arg() calls one after the other, the "%1" in the practice's name
    // would be taken for a placeholder and receive the 78.
    QCOMPARE(Hueward::autoExportZipPath(dir.path(), "P%1", "%2", "N", 78), dir.path() + "/P%1 - %2 - N - 78.zip");
}

void TestRefresh::guardsLeaveEverything_data()
{
    QTest::addColumn<bool>("overlay");
    QTest::newRow("overlay visible") << true;
    QTest::newRow("a case in transfer") << false;
}

// A refused refresh has to return before its first change. A refresh that runs replaces the cloud
// date and clears the search text, so an old date and a text left in place show that nothing was
// done.
void TestRefresh::guardsLeaveEverything()
{
    QFETCH(bool, overlay);
    Hueward* w = world->window;
    const QDate before(2001, 2, 3);
    w->cloudDate = before;
    w->ui->searchCours->setText(QStringLiteral("Roux"));
    // Each row sets up one of the two conditions that refuse a refresh: the loading overlay on
    // display, or a case listed as in transfer.
    if (overlay)
        w->loadingStart();
    else
        w->downloadList.append(4242);
    QTest::mouseClick(w->ui->refreshFiches, Qt::LeftButton);
    QCOMPARE(w->cloudDate, before);
    QCOMPARE(w->ui->searchCours->text(), QStringLiteral("Roux"));
    // Undoes both conditions whichever row ran, because the following tests use the same window
    // and would have their refresh refused.
    w->loadingStop();
    w->downloadList.clear();
    w->ui->searchCours->clear();
}

// With no cloud id for the company, the refresh still rebuilds the lists from the local database
// but has no server date to show. The same test then checks that the date returns with the id.
void TestRefresh::withoutCloudIdsTheDateIsInvalid()
{
    Hueward* w = world->window;
    // A record of the laboratory's own, with no cloud fields filled in, so its tile can come from
    // the local database alone.
    FicheSeed own;
    own.blobs = FicheSeed::Blobs::Light;
    own.date_creation = QDateTime::currentDateTimeUtc();
    own.date_modif = own.date_creation;
    const uint id = world->insert(own);
    QVERIFY(id);
    w->cloudDate = QDate(2001, 2, 3);
    w->ui->searchCours->setText(QStringLiteral("zzz"));
    const uint saved = w->company->idCloud;
    w->company->idCloud = 0;
    w->on_refreshFiches_clicked();
    // Put back before the first check: a failed check returns from the test at once and would
    // leave the shared window without its company id.
    w->company->idCloud = saved;
    QVERIFY(!w->cloudDate.isValid());
    QVERIFY(w->ui->searchCours->text().isEmpty());
    // The lists come from the local database: the tile of the case is there.
    auto hasTile = [w, id] {
        for (int i = 0; i < w->ficheCoursLayout->count(); ++i)
            if (auto* t = qobject_cast<FicheButton*>(w->ficheCoursLayout->itemAt(i)->widget()))
                if (t->getFicheId() == id)
                    return true;
        return false;
    };
    // The tile may be built after the call has returned, so the check is repeated while events are
    // processed, for up to 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(hasTile(), 30000);

    // With the ids back, the date is the cloud server's.
    w->on_refreshFiches_clicked();
    QVERIFY(w->cloudDate.isValid());
    // One day of tolerance, since the server may be in another time zone or midnight may fall
    // between the two readings.
    QVERIFY(qAbs(w->cloudDate.daysTo(QDate::currentDate())) <= 1);
}

// Only the accepting flag is set and the export flag is not. The order must then stay as it was:
// nobody assigned, no file written and no box, even though showing the result is switched on.
void TestRefresh::autoExportNeedsBothFlags()
{
    uint cloudId = 0;
    const uint id = seedOrder(QStringLiteral("Cabinet Dadiro"), QStringLiteral("A12"), &cloudId);
    QVERIFY(id);
    setPrefs(QStringLiteral("prefAutoAccept:needed;prefFicheAuto:useless;prefAutoAcceptFolder:") + exports.path());
    const int boxes = closer->handledCount();
    world->window->on_refreshFiches_clicked();
    QCOMPARE(local(QStringLiteral("SELECT idCloudUser2 FROM fiche WHERE idFiche = ?"), id).toUInt(), 0u);
    QVERIFY(QDir(exports.path()).entryList(QDir::Files).isEmpty());
    QCOMPARE(closer->handledCount(), boxes);
}

// The orders are handled one after the other and the run stops at the first failure. The three
// orders thus end in three different states: shipped, accepted but not exported, and untouched. A
// second refresh then picks up the third.
void TestRefresh::threeOrdersSecondFails()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/auto/export");
    uint c1 = 0, c2 = 0, c3 = 0;
    const uint f1 = seedOrder(QStringLiteral("Cabinet Un"), QStringLiteral("A1"), &c1);
    const uint f2 = seedOrder(QStringLiteral("Cabinet Deux"), QStringLiteral("A2"), &c2);
    const uint f3 = seedOrder(QStringLiteral("Cabinet Trois"), QStringLiteral("A3"), &c3);
    QVERIFY(f1 && f2 && f3);
    // The second zip cannot be written: every name it may take is a folder.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/Cabinet Deux - Dado Roux - A2.zip")));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/Cabinet Deux - Dado Roux - A2 - %1.zip").arg(c2)));
    // Covers the numbered names from (2) up to (kZipNameTries - 1), the last one tried. With the
    // two folders made above, no name is free for the second order.
    for (int n = 2; n < Hueward::kZipNameTries; ++n)
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/Cabinet Deux - Dado Roux - A2 - %1 (%2).zip").arg(c2).arg(n)));
    setPrefs(QStringLiteral("prefAutoAccept:needed;prefFicheAuto:needed;prefFicheAutoName:needed;"
                            "prefAutoAcceptFolder:")
             + encoded(folder));
    // Also the index of the first box of this run in seen(), used below.
    const int boxes = closer->handledCount();
    closer->acceptNext(); // the export's own "Erreur" box
    closer->acceptNext(); // the run's result
    world->window->on_refreshFiches_clicked();

    // Exactly two: the first order's success is not announced by itself, and the third is never
    // reached.
    QCOMPARE(closer->handledCount(), boxes + 2);
    QCOMPARE(closer->seen().at(boxes).title, QStringLiteral("Erreur"));
    QVERIFY(closer->seen().at(boxes).text.startsWith(
        QStringLiteral("Erreur lors de l'export automatique. Causes possibles :")));
    QCOMPARE(closer->last().title, QStringLiteral("Erreur"));
    QCOMPARE(closer->last().text, QStringLiteral("Erreur lors de l'export automatique des fiches"));

    // First: zipped, shipped on the cloud, gone locally.
    const QString zip1 = folder + QStringLiteral("/Cabinet Un - Dado Roux - A1.zip");
    // An export zip holds exactly these two files, the order as a PDF and the patient's record for
    // import.
    QCOMPARE(zipEntries(zip1), (QStringList{"order.pdf", "patientFile.file-user-TOVIK"}));
    QCOMPARE(cloud(QStringLiteral("SELECT avancement FROM fiche WHERE idFicheCloud = ?"), c1).toInt(), 2);
    QCOMPARE(cloud(QStringLiteral("SELECT idCloudUser2 FROM fiche WHERE idFicheCloud = ?"), c1).toUInt(),
             CaseWorld::USER_CLOUD_ID);
    QCOMPARE(cloud(QStringLiteral("SELECT etat FROM commandes WHERE idCloudFiche = ?"), c1).toInt(), 2);
    // The seeded date lay almost twenty days ahead, so a date within an hour of now was written by
    // the shipping.
    QVERIFY(qAbs(cloud(QStringLiteral("SELECT dateDeliver FROM fiche WHERE idFicheCloud = ?"), c1)
                     .toDateTime()
                     .secsTo(QDateTime::currentDateTime()))
            < 3600);
    QCOMPARE(local(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFiche = ?"), f1).toInt(), 0);
    // Second: accepted by the logged user, still waiting in state 1.
    QCOMPARE(local(QStringLiteral("SELECT idCloudUser2 FROM fiche WHERE idFiche = ?"), f2).toUInt(),
             CaseWorld::USER_CLOUD_ID);
    QCOMPARE(local(QStringLiteral("SELECT avancement FROM fiche WHERE idFiche = ?"), f2).toInt(), 1);
    // Third: untouched, for the next refresh.
    QCOMPARE(local(QStringLiteral("SELECT idCloudUser2 FROM fiche WHERE idFiche = ?"), f3).toUInt(), 0u);
    QCOMPARE(cloud(QStringLiteral("SELECT avancement FROM fiche WHERE idFicheCloud = ?"), c3).toInt(), 1);
    QVERIFY(!world->window->loadingBar->isVisible());
    // The flag has to be up after a failed run too.
    QVERIFY(world->window->showAutoExportResult);

    // The next silent refresh takes the third; no box.
    world->window->showAutoExportResult = false;
    // The second order now has its user and is no longer among those to be taken, so its blocked
    // names do not raise the error boxes again.
    world->window->on_refreshFiches_clicked();
    QCOMPARE(closer->handledCount(), boxes + 2);
    QCOMPARE(zipEntries(folder + QStringLiteral("/Cabinet Trois - Dado Roux - A3.zip")).size(), 2);
    QCOMPARE(cloud(QStringLiteral("SELECT avancement FROM fiche WHERE idFicheCloud = ?"), c3).toInt(), 2);
    // Lowering the flag holds for one run; the refresh raises it again, so that the next one
    // reports its result.
    QVERIFY(world->window->showAutoExportResult);
}

// Without the name preference, the patient's name has to be missing from the order PDF. The
// preference concerns the contents only: the zip's own file name still contains "Dado Roux".
void TestRefresh::exportWithoutNames()
{
    QTemporaryDir dir;
    uint c = 0;
    const uint f = seedOrder(QStringLiteral("Cabinet Dadiro"), QStringLiteral("A12"), &c);
    QVERIFY(f);
    setPrefs(QStringLiteral("prefAutoAccept:needed;prefFicheAuto:needed;prefFicheAutoName:useless;"
                            "prefAutoAcceptFolder:")
             + dir.path());
    closer->acceptNext();
    world->window->on_refreshFiches_clicked();
    QCOMPARE(closer->last().title, QStringLiteral("Information"));
    QCOMPARE(closer->last().text,
             QStringLiteral("Les fiches ont été exportées automatiquement dans le dossier ") + dir.path());
    const QString zip = dir.path() + QStringLiteral("/Cabinet Dadiro - Dado Roux - A12.zip");
    QCOMPARE(zipEntries(zip), (QStringList{"order.pdf", "patientFile.file-user-TOVIK"}));
    QProcess unzip;
    unzip.setWorkingDirectory(dir.path());
    // The -o option overwrites without asking; a question would leave the process waiting for an
    // answer until the timeout.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-o"), zip, QStringLiteral("order.pdf")});
    QVERIFY(unzip.waitForFinished(60000));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {dir.path() + QStringLiteral("/order.pdf"), QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    // Needed before the next check: a PDF that gave no text would not contain the name either, and
    // would pass for the wrong reason.
    QVERIFY2(!pdf.trimmed().isEmpty(), "the order PDF holds text");
    QVERIFY(!pdf.contains(QStringLiteral("Roux")));
    QCOMPARE(local(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFiche = ?"), f).toInt(), 0);
}

// Imports the zip's record into the local database, reads the rows that appeared and deletes them
// again. The result is a flat list, nom then prenom for each record. A failure comes back as a
// one-item list holding a message, so the caller's comparison fails and prints the reason.
QStringList TestRefresh::exportedNames(const QString& zip)
{
    QTemporaryDir out;
    const QString file = out.path() + QStringLiteral("/patientFile.file-user-TOVIK");
    if (JlCompress::extractFile(zip, QStringLiteral("patientFile.file-user-TOVIK"), file).isEmpty())
        return {QStringLiteral("no export file in ") + zip};
    SQL_tools* sql = world->window->sqlTools;
    // New rows get ids above the highest one so far: if that is 7, whatever is above 7 came from
    // the import. COALESCE gives 0 for an empty table.
    const uint before = world->fx->scalarLocal(QStringLiteral("SELECT COALESCE(MAX(idFiche), 0) FROM fiche")).toUInt();
    if (!sql->loadficheUser(world->cloudCompanyId, world->userId, CaseWorld::USER_CLOUD_ID, QString(), file, false))
        return {QStringLiteral("the export file does not import")};
    QSqlQuery q(world->fx->local());
    q.prepare(QStringLiteral("SELECT nom, prenom FROM fiche WHERE idFiche > ?"));
    q.addBindValue(before);
    QStringList names;
    if (q.exec())
        while (q.next())
            names << q.value(0).toString() << q.value(1).toString();
    // Removes the imported rows, so that the caller's later counts of local cases see only its own
    // orders.
    world->fx->execLocal(QStringLiteral("DELETE FROM fiche WHERE idFiche > ?"), {before});
    return names;
}

void TestRefresh::sameNamesKeepBothZips_data()
{
    QTest::addColumn<bool>("useName");
    QTest::newRow("patient names exported") << true;
    QTest::newRow("cloud id in place of the names") << false;
}

// Two orders alike in practice, patient and number, so both want the same zip name. The test
// follows each order from its zip to its cloud rows and archive, to show that neither took the
// other's place.
void TestRefresh::sameNamesKeepBothZips()
{
    QFETCH(bool, useName);
    QTemporaryDir dir;
    uint c1 = 0, c2 = 0;
    const uint f1 = seedOrder(QStringLiteral("Cabinet Dadiro"), QStringLiteral("A12"), &c1);
    const uint f2 = seedOrder(QStringLiteral("Cabinet Dadiro"), QStringLiteral("A12"), &c2);
    QVERIFY(f1 && f2);
    // The folder is appended after arg() has run, so a percent sign in its path is not taken for a
    // placeholder.
    setPrefs(QStringLiteral("prefAutoAccept:needed;prefFicheAuto:needed;prefFicheAutoName:%1;prefAutoAcceptFolder:")
                 .arg(useName ? QStringLiteral("needed") : QStringLiteral("useless"))
             + encoded(dir.path()));
    const QDateTime start = QDateTime::currentDateTime();
    closer->acceptNext();
    world->window->on_refreshFiches_clicked();
    QCOMPARE(closer->last().title, QStringLiteral("Information"));

    // One zip under the plain name, the other with its cloud id added; neither replaced.
    const QStringList zips = zipsIn(dir.path());
    QCOMPARE(zips.size(), 2);
    const QString plain = QStringLiteral("Cabinet Dadiro - Dado Roux - A12.zip");
    QVERIFY2(zips.contains(plain), qPrintable(zips.join(QLatin1Char('|'))));
    // Which of the two orders is exported first is not fixed. The test accepts either, but exactly
    // one zip must carry its cloud id, and that tells which order owns the plain name.
    const bool secondSuffixed = zips.contains(QStringLiteral("Cabinet Dadiro - Dado Roux - A12 - %1.zip").arg(c2));
    const bool firstSuffixed = zips.contains(QStringLiteral("Cabinet Dadiro - Dado Roux - A12 - %1.zip").arg(c1));
    QVERIFY2(secondSuffixed != firstSuffixed, qPrintable(zips.join(QLatin1Char('|'))));
    const uint plainId = secondSuffixed ? c1 : c2;
    const uint suffixedId = secondSuffixed ? c2 : c1;
    const QString suffixed = QStringLiteral("Cabinet Dadiro - Dado Roux - A12 - %1.zip").arg(suffixedId);

    // Each zip holds its own order's record: with the names left out, the cloud id is the name.
    const QList<QPair<QString, uint>> expected{{plain, plainId}, {suffixed, suffixedId}};
    for (const auto& z : expected) {
        const QString path = dir.path() + QLatin1Char('/') + z.first;
        QCOMPARE(zipEntries(path), (QStringList{"order.pdf", "patientFile.file-user-TOVIK"}));
        const QStringList names = exportedNames(path);
        // With the names left out, the record holds the cloud id as its nom and an empty prenom,
        // so the content still shows which order the zip belongs to.
        if (useName)
            QCOMPARE(names, (QStringList{"Roux", "Dado"}));
        else
            QCOMPARE(names, (QStringList{QString::number(z.second), QString()}));
    }

    // Both orders shipped on the cloud and gone locally; both archived.
    for (uint c : {c1, c2}) {
        QCOMPARE(cloud(QStringLiteral("SELECT avancement FROM fiche WHERE idFicheCloud = ?"), c).toInt(), 2);
        QCOMPARE(cloud(QStringLiteral("SELECT etat FROM commandes WHERE idCloudFiche = ?"), c).toInt(), 2);
        const QDateTime deliver =
            cloud(QStringLiteral("SELECT dateDeliver FROM fiche WHERE idFicheCloud = ?"), c).toDateTime();
        // Within ten minutes of the start of the run, against a seeded date almost twenty days
        // away.
        QVERIFY2(qAbs(start.secsTo(deliver)) < 600, qPrintable(deliver.toString(Qt::ISODate)));
    }
    for (uint f : {f1, f2})
        QCOMPARE(local(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFiche = ?"), f).toInt(), 0);
    const QStringList pdfs = archives();
    QCOMPARE(pdfs.size(), 2);
    for (const QString& pdf : pdfs) {
        const QString text = pdfText(pdf);
        // The laboratory's archive keeps the patient's name in both rows, even when the export
        // leaves it out.
        QVERIFY2(text.contains(QStringLiteral("Roux")), qPrintable(pdf + QLatin1Char('\n') + text.left(400)));
        QVERIFY(text.contains(QStringLiteral("Cabinet Dadiro")));
    }
    QVERIFY(!hasTile(f1) && !hasTile(f2));
}

void TestRefresh::practiceSendsLabPicksUp_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::newRow("by hand: the order waits in the list") << false;
    QTest::newRow("automatic: fetched and exported in one run") << true;
}

// The practice measures a case and sends it to this laboratory; the laboratory's refresh
// fetches it from the cloud.
void TestRefresh::practiceSendsLabPicksUp()
{
    // The order takes the real route here: the practice's process creates and sends it, and the
    // laboratory has no copy until its refresh. By hand, the test ends with the order waiting in
    // the list; the automatic row goes on to the export and back to the practice.
    QFETCH(bool, automatic);
    Hueward* w = world->window;
    QTemporaryDir dir;
    // The name preference is left out, so the exported record must carry the cloud id in place of
    // the patient's name.
    if (automatic)
        setPrefs(QStringLiteral("prefAutoAccept:needed;prefFicheAuto:needed;prefAutoAcceptFolder:")
                 + encoded(dir.path()));

    const QJsonObject added = practice.call({QStringLiteral("add")});
    QVERIFY2(added.value(QStringLiteral("ok")).toBool(), QJsonDocument(added).toJson().constData());
    const QString sentId = QString::number(added.value(QStringLiteral("idFiche")).toDouble());
    const QJsonObject sent = practice.call(
        {QStringLiteral("send"), sentId, QString::number(world->cloudCompanyId), QStringLiteral("Labo Lumière")});
    QVERIFY2(sent.value(QStringLiteral("ok")).toBool(), QJsonDocument(sent).toJson().constData());
    const uint cloudId = uint(sent.value(QStringLiteral("idCloudFiche")).toDouble());
    QVERIFY(cloudId);
    // Sending writes to the cloud only. Without this check, a copy found later could not be
    // credited to the refresh.
    QCOMPARE(local(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idCloudFiche = ?"), cloudId).toInt(), 0);

    const int boxes = closer->handledCount();
    // The watcher's count of waiting orders: a badge, or the silent refresh of an automatic
    // laboratory.
    w->setIconFicheOnCloud(1);
    // Icons cannot be compared directly, so both are drawn at the same size into the same pixel
    // format and compared as images.
    const QImage plainIcon = QIcon(QStringLiteral(":/Icon/icon/cloud-reload.png"))
                                 .pixmap(64, 64)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
    const auto shownIcon = [w] {
        return w->ui->refreshFiches->icon().pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    // By hand, the count only puts a badge on the button and the click starts the refresh. For an
    // automatic laboratory, setIconFicheOnCloud has already done the whole run by the time it
    // returns, so there is no click.
    if (!automatic) {
        QVERIFY(shownIcon() != plainIcon);
        QTest::mouseClick(w->ui->refreshFiches, Qt::LeftButton);
    }
    // On both routes the badge is gone once the order has been fetched.
    QCOMPARE(shownIcon(), plainIcon);
    QCOMPARE(closer->handledCount(), boxes);
    QVERIFY(w->isEnabled());
    QVERIFY(w->ui->headWidget->isEnabled());
    QVERIFY(!w->loadingBar->isVisible());

    if (!automatic) {
        // The laboratory's copy, waiting for someone to take it, with its tile in the list.
        const uint id = local(QStringLiteral("SELECT idFiche FROM fiche WHERE idCloudFiche = ?"), cloudId).toUInt();
        QVERIFY(id);
        QCOMPARE(local(QStringLiteral("SELECT avancement FROM fiche WHERE idFiche = ?"), id).toInt(), 1);
        QCOMPARE(local(QStringLiteral("SELECT send FROM fiche WHERE idFiche = ?"), id).toInt(), 1);
        QCOMPARE(local(QStringLiteral("SELECT idCloudUser2 FROM fiche WHERE idFiche = ?"), id).toUInt(), 0u);
        QTRY_VERIFY_WITH_TIMEOUT(hasTile(id), 30000);
        QCOMPARE(cloud(QStringLiteral("SELECT avancement FROM fiche WHERE idFicheCloud = ?"), cloudId).toInt(), 1);
        return;
    }

    // Fetched, accepted, zipped, archived and shipped in the same run, without a box.
    const QStringList zips = zipsIn(dir.path());
    QCOMPARE(zips.size(), 1);
    QCOMPARE(zipEntries(dir.path() + QLatin1Char('/') + zips.first()),
             (QStringList{"order.pdf", "patientFile.file-user-TOVIK"}));
    QCOMPARE(exportedNames(dir.path() + QLatin1Char('/') + zips.first()),
             (QStringList{QString::number(cloudId), QString()}));
    QCOMPARE(cloud(QStringLiteral("SELECT avancement FROM fiche WHERE idFicheCloud = ?"), cloudId).toInt(), 2);
    QCOMPARE(cloud(QStringLiteral("SELECT idCloudUser2 FROM fiche WHERE idFicheCloud = ?"), cloudId).toUInt(),
             CaseWorld::USER_CLOUD_ID);
    QCOMPARE(cloud(QStringLiteral("SELECT etat FROM commandes WHERE idCloudFiche = ?"), cloudId).toInt(), 2);
    // Searched by cloud id, because the test never saw the local id that the copy had during the
    // run.
    QCOMPARE(local(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idCloudFiche = ?"), cloudId).toInt(), 0);
    QCOMPARE(archives().size(), 1);
    QVERIFY(w->showAutoExportResult);

    // The practice's next refresh sees the order shipped.
    const QJsonObject seen = practice.call({QStringLiteral("sync")});
    QVERIFY2(seen.value(QStringLiteral("ok")).toBool(), QJsonDocument(seen).toJson().constData());
    const QJsonObject rows = practice.call({QStringLiteral("rows")});
    bool shipped = false;
    // Finds the case by the id the practice gave it when it was added. If that row is missing,
    // shipped stays false and the whole list is printed.
    for (const QJsonValue& r : rows.value(QStringLiteral("rows")).toArray())
        if (r.toObject().value(QStringLiteral("idFiche")).toString() == sentId)
            shipped = r.toObject().value(QStringLiteral("avancement")).toString() == QLatin1String("2")
                      && r.toObject().value(QStringLiteral("idCloudUser2")).toString()
                             == QString::number(CaseWorld::USER_CLOUD_ID);
    QVERIFY2(shipped, QJsonDocument(rows).toJson().constData());
}

void TestRefresh::exportFailures_data()
{
    QTest::addColumn<bool>("folderBlocked");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("files");
    QTest::newRow("the folder cannot be made: nothing changes") << true << false << 0;
    QTest::newRow("no cloud for the state change: zipped, archived, accepted") << false << true << 1;
}

// One waiting order whose handling fails: the run stops with its own box only, and the order
// stays in the local list in state 1.
void TestRefresh::exportFailures()
{
    // The two rows fail at different points. A folder that cannot be made stops the run before the
    // order is accepted. A lost cloud login stops it after the zip and the archive are written,
    // when the state should change.
    QFETCH(bool, folderBlocked);
    QFETCH(bool, accepted);
    QFETCH(int, files);
    Hueward* w = world->window;
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/export");
    if (folderBlocked) {
        QFile plain(dir.path() + QStringLiteral("/a file"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        // The parent of this path is an ordinary file, so no folder can be created below it,
        // whatever the user's rights.
        folder = plain.fileName() + QStringLiteral("/export");
    }
    uint c = 0;
    const uint f = seedOrder(QStringLiteral("Cabinet Dadiro"), QStringLiteral("A12"), &c);
    QVERIFY(f);
    setPrefs(QStringLiteral("prefAutoAccept:needed;prefFicheAuto:needed;prefAutoAcceptFolder:") + encoded(folder));
    const QString password = w->sqlTools->getPwd();
    // Only the window's own access to the cloud is broken; the order was seeded before, and
    // cloud() reads through the fixture.
    if (!folderBlocked)
        w->sqlTools->changePwd(QStringLiteral("not the company's"));
    const int boxes = closer->handledCount();
    closer->acceptNext();
    w->on_refreshFiches_clicked();
    // Restored before the checks, since a failed one returns at once and the next tests need the
    // password.
    w->sqlTools->changePwd(password);

    // One box, against two in threeOrdersSecondFails, where the export also raised its own.
    QCOMPARE(closer->handledCount(), boxes + 1);
    QCOMPARE(closer->last().title, QStringLiteral("Erreur"));
    QCOMPARE(closer->last().text, QStringLiteral("Erreur lors de l'export automatique des fiches"));
    QCOMPARE(local(QStringLiteral("SELECT idCloudUser2 FROM fiche WHERE idFiche = ?"), f).toUInt(),
             accepted ? CaseWorld::USER_CLOUD_ID : 0u);
    QCOMPARE(local(QStringLiteral("SELECT avancement FROM fiche WHERE idFiche = ?"), f).toInt(), 1);
    QCOMPARE(cloud(QStringLiteral("SELECT avancement FROM fiche WHERE idFicheCloud = ?"), c).toInt(), 1);
    QCOMPARE(cloud(QStringLiteral("SELECT etat FROM commandes WHERE idCloudFiche = ?"), c).toInt(), 1);
    // The zip and the archived PDF go together: none of either in the first row, one of each in
    // the second.
    QCOMPARE(zipsIn(folder).size(), files);
    QCOMPARE(archives().size(), files);
    QVERIFY(!w->loadingBar->isVisible());
    QVERIFY(w->isEnabled());
}

void TestRefresh::ordersOfANewerVersionWarn_data()
{
    QTest::addColumn<float>("version");
    QTest::addColumn<int>("orders");
    QTest::addColumn<QString>("notice");
    // Two orders give a single notice with the number 2 in it, not one notice for each.
    QTest::newRow("a newer major version: left on the cloud, the user told")
        << 2.0f << 2
        << QStringLiteral("2 fiche(s) n'a(ont) pas pu étre récupérée(s) sur le Cloud car votre version du logiciel est "
                          "plus ancienne. Veuillez mettre à jour votre logiciel pour la(les) récupérer.");
    QTest::newRow("the same major version: no notice") << 1.5f << 1 << QString();
}

// New orders on the cloud, not fetched yet, written by a program of another version.
void TestRefresh::ordersOfANewerVersionWarn()
{
    QFETCH(float, version);
    QFETCH(int, orders);
    QFETCH(QString, notice);
    Hueward* w = world->window;
    // Notices stay in the window's message list, so it is emptied before and after: before, to
    // count only this run's, and after, to leave none for later tests.
    w->messages->deleteMessages();
    for (int i = 0; i < orders; ++i) {
        FicheSeed seed;
        seed.seed = uint(i + 1);
        seed.blobs = FicheSeed::Blobs::Light;
        seed.idCloudUser1 = practitionerId;
        seed.idCloudSociete = practiceCompanyId;
        seed.idCloudSociete2 = world->cloudCompanyId;
        seed.avancement = 1;
        // Unlike those from seedOrder, these orders exist on the cloud only, with no local copy,
        // so the refresh has to decide whether to fetch them.
        seed.send = 0;
        seed.version = version;
        seed.date_creation = QDateTime::currentDateTimeUtc().addSecs(-3600);
        seed.date_modif = seed.date_creation;
        QVERIFY(world->fx->insertCloud(QStringLiteral("fiche"), seed.cloudRow()));
    }
    const int boxes = closer->handledCount();
    w->on_refreshFiches_clicked();
    QStringList shown;
    for (ScrollText* t : w->messages->findChildren<ScrollText*>())
        if (t->objectName() == QLatin1String("maj"))
            shown << t->text();
    // Compares the whole list, so a notice shown twice fails as well as a missing one.
    QCOMPARE(shown, notice.isEmpty() ? QStringList() : QStringList{notice});
    QCOMPARE(closer->handledCount(), boxes);
    if (!notice.isEmpty())
        QCOMPARE(world->fx->scalarLocal(QStringLiteral("SELECT COUNT(*) FROM fiche")).toInt(), 0);
    w->messages->deleteMessages();
}

void TestRefresh::orderTakenByColleagueLeavesOnce_data()
{
    QTest::addColumn<bool>("windowOpen");
    QTest::newRow("leaves at the next refresh") << false;
    QTest::newRow("its window open: leaves at the refresh after") << true;
}

// Two users of this laboratory on two installations: the order that the other one took while
// this user's "Nouvelle commande" box was open leaves this installation once, archived, and
// the box is raised no more.
void TestRefresh::orderTakenByColleagueLeavesOnce()
{
    // The order is fetched by both installations, then taken by the colleague while this user's
    // box is open. Three refreshes follow: the copy has to leave at the expected one, with one
    // archived PDF, and the later ones must change nothing.
    QFETCH(bool, windowOpen);
    Hueward* w = world->window;
    const QJsonObject added = CALL_OK(practice, QStringLiteral("add"));
    const QJsonObject sent =
        CALL_OK(practice, QStringLiteral("send"), QString::number(added.value(QStringLiteral("idFiche")).toDouble()),
                QString::number(world->cloudCompanyId), QStringLiteral("Labo Lumière"));
    const uint cloudId = uint(sent.value(QStringLiteral("idCloudFiche")).toDouble());
    QVERIFY(cloudId);
    const QString cloudText = QString::number(cloudId);
    // The practice's process chose the patient, so the name is read back from the cloud to be
    // looked for in the archive at the end.
    const QString patient = cloud(QStringLiteral("SELECT nom FROM fiche WHERE idFicheCloud = ?"), cloudId).toString();

    // This installation fetches the order for the laboratory, the other one copies it in.
    w->on_refreshFiches_clicked();
    const uint copy = local(QStringLiteral("SELECT idFiche FROM fiche WHERE idCloudFiche = ?"), cloudId).toUInt();
    QVERIFY(copy);
    const QJsonObject synced = CALL_OK(colleague, QStringLiteral("sync"));
    // The colleague's installation reports the cloud ids it did not hold yet; this order must be
    // the only one.
    QCOMPARE(synced.value(QStringLiteral("notOnLocal")).toArray(), QJsonArray{double(cloudId)});

    // Twelve days without an answer: the page build puts the order before this user, and the
    // other user takes it while the box is open. The acceptance comes too late.
    QVERIFY(world->fx->execLocal(QStringLiteral("UPDATE fiche SET date_modif = ? WHERE idFiche = ?"),
                                 {QDateTime::currentDateTimeUtc().addDays(-12), copy}));
    // Queues the answer to one "Nouvelle commande" box. With takeFirst, the colleague takes the
    // order in its own process before OK is clicked, which makes this user's acceptance the late
    // one. Another box, or a failed take, returns false, and the test checks that nothing
    // unexpected was met. The values are captured by copy because the handler runs after this
    // function has returned.
    const auto acceptAfterColleague = [this, cloudText](bool takeFirst) {
        closer->handleNext([this, cloudText, takeFirst](QWidget* box) {
            auto* mb = qobject_cast<QMessageBox*>(box);
            if (!mb || mb->windowTitle() != QLatin1String("Nouvelle commande"))
                return false;
            if (takeFirst && !colleague.call({QStringLiteral("take"), cloudText}).value(QStringLiteral("ok")).toBool())
                return false;
            mb->button(QMessageBox::Ok)->click();
            return true;
        });
    };
    // A rebuild builds its first page twice: a row it leaves in place is asked about twice.
    int first = closer->handledCount();
    // The colleague takes the order at the first question only; at the second it is already taken,
    // so OK is simply clicked.
    acceptAfterColleague(true);
    acceptAfterColleague(false);
    w->build_fiche_list(QString());
    QCOMPARE(boxesTitled(QStringLiteral("Nouvelle commande"), first), 2);
    QCOMPARE(closer->unexpectedCount(), 0);
    QCOMPARE(cloud(QStringLiteral("SELECT idCloudUser2 FROM fiche WHERE idFicheCloud = ?"), cloudId).toUInt(),
             COLLEAGUE_CLOUD_ID);
    // The late acceptance must not be written to the local copy either, or this installation would
    // show the order as its own.
    QCOMPARE(local(QStringLiteral("SELECT idCloudUser2 FROM fiche WHERE idFiche = ?"), copy).toUInt(), 0u);

    // A window on the order (as the box or its look at the order keeps one) holds the copy.
    std::unique_ptr<fiche> holder;
    if (windowOpen) {
        holder.reset(w->createNewFiche());
        QVERIFY(holder->connect(copy));
    }
    // The refresh at which the copy must go. With the window open, the first refresh keeps it and
    // asks twice, the window is then closed, and the second archives and removes it. Without a
    // window, the first one does.
    const int leavesAt = windowOpen ? 2 : 1;
    for (int refresh = 1; refresh <= 3; ++refresh) {
        first = closer->handledCount();
        const bool kept = refresh < leavesAt;
        if (kept) { // the copy still waits, old: the rebuild asks again
            acceptAfterColleague(false);
            acceptAfterColleague(false);
        }
        w->on_refreshFiches_clicked();
        QCOMPARE(closer->unexpectedCount(), 0);
        // Both queued answers were used, so the rebuild really asked twice.
        QCOMPARE(closer->pendingAnswers(), 0);
        QCOMPARE(boxesTitled(QStringLiteral("Nouvelle commande"), first), kept ? 2 : 0);
        QCOMPARE(local(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idCloudFiche = ?"), cloudId).toInt(),
                 kept ? 1 : 0);
        // Still one after the last refresh: an order archived twice would leave a second PDF.
        QCOMPARE(archives().size(), kept ? 0 : 1);
        if (!kept)
            QVERIFY(!hasTile(copy));
        // Closes the window after the first refresh; on later passes there is nothing left to
        // release.
        holder.reset();
    }
    const QStringList pdfs = archives();
    // value(0) gives an empty string on an empty list, so a missing archive fails the check
    // instead of stopping the program.
    QVERIFY2(pdfText(pdfs.value(0)).contains(patient), qPrintable(pdfs.value(0)));
    // The page builds no longer ask.
    first = closer->handledCount();
    w->build_fiche_list(QString());
    QCOMPARE(closer->handledCount(), first);

    // The order is the other user's: on the cloud and in its installation, untouched.
    QCOMPARE(cloud(QStringLiteral("SELECT idCloudUser2 FROM fiche WHERE idFicheCloud = ?"), cloudId).toUInt(),
             COLLEAGUE_CLOUD_ID);
    QCOMPARE(cloud(QStringLiteral("SELECT avancement FROM fiche WHERE idFicheCloud = ?"), cloudId).toInt(), 1);
    int held = 0;
    for (const QJsonValue& r : CALL_OK(colleague, QStringLiteral("rows")).value(QStringLiteral("rows")).toArray())
        held += r.toObject().value(QStringLiteral("idCloudFiche")).toString() == cloudText
                        && r.toObject().value(QStringLiteral("idCloudUser2")).toString()
                               == QString::number(COLLEAGUE_CLOUD_ID)
                    ? 1
                    : 0;
    QCOMPARE(held, 1);
}

// A record that the practice exported and imported again, then sent from the imported copy,
// stays one case through any number of refreshes, and takes the laboratory's shipment.
void TestRefresh::importedRecordSentStaysOnce()
{
    // The practice ends up with two cases of the same patient: the original and the copy imported
    // from its file, each sent as an order of its own. The test follows the imported one and makes
    // sure that syncing neither duplicates nor loses it.
    Hueward* w = world->window;
    const QString lab = QString::number(world->cloudCompanyId);
    const QString original =
        QString::number(CALL_OK(practice, QStringLiteral("add")).value(QStringLiteral("idFiche")).toDouble());
    QVERIFY(CALL_OK(practice, QStringLiteral("send"), original, lab, QStringLiteral("Labo Lumière"))
                .value(QStringLiteral("ok"))
                .toBool());
    QTemporaryDir files;
    const QString file =
        CALL_OK(practice, QStringLiteral("export"), original, files.path()).value(QStringLiteral("file")).toString();
    QVERIFY(!file.isEmpty());
    const QString imported =
        QString::number(CALL_OK(practice, QStringLiteral("import"), file).value(QStringLiteral("idFiche")).toDouble());
    // An imported record does not take over the original's cloud id: its column holds 4294967294,
    // which is 2^32 - 2, until the record is sent and gets an id of its own.
    QCOMPARE(practiceRows(QStringLiteral("idCloudFiche"), QStringLiteral("4294967294")), 1);
    const QJsonObject sent = CALL_OK(practice, QStringLiteral("send"), imported, lab, QStringLiteral("Labo Lumière"));
    const uint cloudId = uint(sent.value(QStringLiteral("idCloudFiche")).toDouble());
    QVERIFY(cloudId);
    const QString cloudText = QString::number(cloudId);

    // State, send and laboratory user of the imported case, found by its local id. The list is
    // empty if the case is gone, which fails the comparison.
    const auto importedRow = [this, &imported] {
        for (const QJsonValue& r : CALL_OK(practice, QStringLiteral("rows")).value(QStringLiteral("rows")).toArray())
            if (r.toObject().value(QStringLiteral("idFiche")).toString() == imported)
                return QStringList{r.toObject().value(QStringLiteral("avancement")).toString(),
                                   r.toObject().value(QStringLiteral("send")).toString(),
                                   r.toObject().value(QStringLiteral("idCloudUser2")).toString()};
        return QStringList();
    };
    // The imported record came by file: the plan leaves it out, the recovery finds it.
    for (int refresh = 1; refresh <= 3; ++refresh) {
        QVERIFY(CALL_OK(practice, QStringLiteral("sync")).value(QStringLiteral("ok")).toBool());
        QCOMPARE(practiceRows(QStringLiteral("idCloudFiche"), cloudText), 1);
        // The original and the imported copy; a third row would mean that a sync had fetched the
        // order as a new case.
        QCOMPARE(CALL_OK(practice, QStringLiteral("rows")).value(QStringLiteral("rows")).toArray().size(), 2);
        // Waiting in state 1, with send at 2 and no laboratory user yet. After the shipment the
        // same columns read 2, 1 and the user's id.
        QCOMPARE(importedRow(), (QStringList{"1", "2", "0"}));
    }

    // The laboratory fetches both orders and ships the second.
    w->on_refreshFiches_clicked();
    const uint labCopy = local(QStringLiteral("SELECT idFiche FROM fiche WHERE idCloudFiche = ?"), cloudId).toUInt();
    QVERIFY(labCopy);
    // The order of the values matters: local id, cloud id, then the user who takes the order.
    const uint take[3] = {labCopy, cloudId, CaseWorld::USER_CLOUD_ID};
    QVERIFY(w->sqlTools->associateuser2ToFiche(take));
    SQL_tools* sql = w->sqlTools;
    // Here the cloud id comes before the local one, the reverse of the array above.
    const QVector<uint> ids{cloudId, labCopy};
    const QDateTime when(QDate::currentDate().addDays(3), QTime(0, 0), Qt::UTC);
    // Runs in a worker thread so that the wait below can go on processing the window's events. The
    // lambda holds copies of the ids and the date, so it does not depend on this function's
    // variables.
    QFuture<bool> shipped =
        QtConcurrent::run([sql, ids, when] { return sql->update_fiche_to_avancement_2(ids, when); });
    QTRY_VERIFY_WITH_TIMEOUT(shipped.isFinished(), 120000);
    QVERIFY(shipped.result());
    // The transfer list has to be empty as well, since a case left in it makes the window refuse
    // its refreshes.
    QTRY_VERIFY_WITH_TIMEOUT(w->downloadList.isEmpty(), 30000);

    // Repeated to show that the first sync brings the shipment to the imported case and the next
    // ones leave it as it is.
    for (int refresh = 1; refresh <= 3; ++refresh) {
        QVERIFY(CALL_OK(practice, QStringLiteral("sync")).value(QStringLiteral("ok")).toBool());
        QCOMPARE(practiceRows(QStringLiteral("idCloudFiche"), cloudText), 1);
        QCOMPARE(CALL_OK(practice, QStringLiteral("rows")).value(QStringLiteral("rows")).toArray().size(), 2);
        QCOMPARE(importedRow(), (QStringList{"2", "1", QString::number(CaseWorld::USER_CLOUD_ID)}));
    }
}

// The class is declared in a .cpp file, so moc's output for it has to be included here, after the
// declaration; without it the Q_OBJECT functions would be undefined at link time.
QTEST_MAIN(TestRefresh)
#include "tst_refresh.moc"
