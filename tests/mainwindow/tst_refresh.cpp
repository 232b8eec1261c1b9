// The refresh of the lists from the cloud and the automatic acceptance and export of a
// laboratory's waiting orders, against the real servers.

#include "caseworld.h"

#include <fiche.h>
#include <modalcloser.h>

#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

#include <quazip.h>

class TestRefresh : public QObject
{
    Q_OBJECT

private slots:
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

private:
    // An order from a practice to this laboratory, waiting: cloud row, commandes row, local copy.
    uint seedOrder(const QString& practice, const QString& number, uint* cloudId);
    QVariant cloud(const QString& sql, uint id) { return world->fx->scalarCloud(sql, {id}); }
    QVariant local(const QString& sql, uint id) { return world->fx->scalarLocal(sql, {id}); }
    static QStringList zipEntries(const QString& path)
    {
        QuaZip zip(path);
        if (!zip.open(QuaZip::mdUnzip))
            return {};
        QStringList names = zip.getFileNameList();
        names.sort();
        return names;
    }
    void setPrefs(const QString& prefs)
    {
        QVERIFY(world->window->sqlTools->setProsthesistPreferencesLocal(world->cloudCompanyId, prefs));
    }
    static QString encoded(QString folder) { return folder.replace(QLatin1Char(':'), QChar(0x0001)); }

    std::unique_ptr<CaseWorld> world;
    ModalCloser* closer = nullptr;
    uint practitionerId = 0;
    QTemporaryDir exports;
};

void TestRefresh::initTestCase()
{
    world = std::make_unique<CaseWorld>();
    QVERIFY2(world->start(), qPrintable(world->why));
    closer = new ModalCloser(this);
}

void TestRefresh::cleanupTestCase()
{
    world.reset();
}

void TestRefresh::init()
{
    world->reset();
    world->fx->clearCloud({"utilisateur"});
    practitionerId = SocieteFixture::seedCloudUser(*world->fx, 9001, QStringLiteral("Bernard"), QStringLiteral("Anne"));
    QVERIFY(practitionerId);
    world->window->showAutoExportResult = true;
    setPrefs(QString());
    QCOMPARE(closer->pendingAnswers(), 0);
}

uint TestRefresh::seedOrder(const QString& practice, const QString& number, uint* cloudId)
{
    FicheSeed seed;
    seed.idCloudUser1 = practitionerId;
    seed.idCloudSociete = 9001;
    seed.idCloudSociete2 = world->cloudCompanyId;
    seed.nom_societe1 = practice;
    seed.nom_societe2 = QStringLiteral("Labo Lumière");
    seed.nom = QStringLiteral("Roux");
    seed.prenom = QStringLiteral("Dado");
    seed.avancement = 1;
    seed.send = 1;
    seed.blobs = FicheSeed::Blobs::Light;
    // Recent, so that the list's deadline rules leave the order alone.
    seed.date_creation = QDateTime::currentDateTimeUtc().addSecs(-3600);
    seed.date_modif = seed.date_creation;
    seed.dateDeliver = seed.date_creation.addDays(20);
    seed.VARCHAR1 = number.isEmpty() ? QString() : QStringLiteral("numBonCommande:") + number;
    *cloudId = world->fx->insertCloud(QStringLiteral("fiche"), seed.cloudRow());
    if (!*cloudId)
        return 0;
    world->fx->insertCloud(QStringLiteral("commandes"), {{"loginEmetteur", "0000042"},
                                                         {"loginLaboratoire", DbFixture::cloudLogin()},
                                                         {"etat", 1},
                                                         {"idCloudFiche", *cloudId}});
    seed.idCloudFiche = *cloudId;
    return world->insert(seed);
}

void TestRefresh::preferences_data()
{
    QTest::addColumn<QString>("prefs");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("exportAuto");
    QTest::addColumn<bool>("useName");
    QTest::addColumn<QString>("folder");
    QTest::newRow("empty") << QString() << false << false << false << QString();
    QTest::newRow("all needed, folder decoded")
        << QStringLiteral("prefAutoAccept:needed;prefFicheAuto:needed;prefFicheAutoName:needed;"
                          "prefAutoAcceptFolder:C\u0001/Lab\u0002A")
        << true << true << true << QStringLiteral("C:/Lab;A");
    QTest::newRow("case and value are exact")
        << QStringLiteral("prefautoaccept:needed;prefFicheAuto:Needed;prefFicheAutoName:useless") << false << false
        << false << QString();
    QTest::newRow("three parts ignored") << QStringLiteral("prefAutoAccept:needed;prefFicheAuto:needed:x") << true
                                         << false << false << QString();
    QTest::newRow("a set flag stays, last folder wins")
        << QStringLiteral("prefFicheAuto:needed;prefFicheAuto:useless;prefAutoAcceptFolder:/a;"
                          "prefAutoAcceptFolder:/b")
        << false << true << false << QStringLiteral("/b");
}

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
    QTest::newRow("no order number") << "Cabinet Dadiro"
                                     << "Dado Roux"
                                     << ""
                                     << "Cabinet Dadiro - Dado Roux - .zip";
    QTest::newRow("slash stays in the folder") << "Cabinet A/B"
                                               << "Dado Roux"
                                               << "A12"
                                               << "Cabinet A_B - Dado Roux - A12.zip";
}

void TestRefresh::zipName()
{
    QFETCH(QString, practice);
    QFETCH(QString, patient);
    QFETCH(QString, number);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = Hueward::autoExportZipPath(dir.path(), practice, patient, number, 77);
    QCOMPARE(path, dir.path() + QLatin1Char('/') + name);
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
}

void TestRefresh::zipNeverReplacesAnother()
{
    QTemporaryDir dir;
    const QString first = Hueward::autoExportZipPath(dir.path(), "P", "A B", "N", 77);
    QFile taken(first);
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();
    QCOMPARE(Hueward::autoExportZipPath(dir.path(), "P", "A B", "N", 78), dir.path() + "/P - A B - N - 78.zip");
}

void TestRefresh::guardsLeaveEverything_data()
{
    QTest::addColumn<bool>("overlay");
    QTest::newRow("overlay visible") << true;
    QTest::newRow("a case in transfer") << false;
}

void TestRefresh::guardsLeaveEverything()
{
    QFETCH(bool, overlay);
    Hueward* w = world->window;
    const QDate before(2001, 2, 3);
    w->cloudDate = before;
    w->ui->searchCours->setText(QStringLiteral("Roux"));
    if (overlay)
        w->loadingStart();
    else
        w->downloadList.append(4242);
    QTest::mouseClick(w->ui->refreshFiches, Qt::LeftButton);
    QCOMPARE(w->cloudDate, before);
    QCOMPARE(w->ui->searchCours->text(), QStringLiteral("Roux"));
    w->loadingStop();
    w->downloadList.clear();
    w->ui->searchCours->clear();
}

void TestRefresh::withoutCloudIdsTheDateIsInvalid()
{
    Hueward* w = world->window;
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
    QTRY_VERIFY_WITH_TIMEOUT(hasTile(), 30000);

    // With the ids back, the date is the cloud server's.
    w->on_refreshFiches_clicked();
    QVERIFY(w->cloudDate.isValid());
    QVERIFY(qAbs(w->cloudDate.daysTo(QDate::currentDate())) <= 1);
}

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

void TestRefresh::threeOrdersSecondFails()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/auto/export");
    uint c1 = 0, c2 = 0, c3 = 0;
    const uint f1 = seedOrder(QStringLiteral("Cabinet Un"), QStringLiteral("A1"), &c1);
    const uint f2 = seedOrder(QStringLiteral("Cabinet Deux"), QStringLiteral("A2"), &c2);
    const uint f3 = seedOrder(QStringLiteral("Cabinet Trois"), QStringLiteral("A3"), &c3);
    QVERIFY(f1 && f2 && f3);
    // The second zip cannot be written: both names it may take are folders.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/Cabinet Deux - Dado Roux - A2.zip")));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/Cabinet Deux - Dado Roux - A2 - %1.zip").arg(c2)));
    setPrefs(QStringLiteral("prefAutoAccept:needed;prefFicheAuto:needed;prefFicheAutoName:needed;"
                            "prefAutoAcceptFolder:")
             + encoded(folder));
    const int boxes = closer->handledCount();
    closer->acceptNext(); // the export's own "Erreur" box
    closer->acceptNext(); // the run's result
    world->window->on_refreshFiches_clicked();

    QCOMPARE(closer->handledCount(), boxes + 2);
    QCOMPARE(closer->seen().at(boxes).title, QStringLiteral("Erreur"));
    QVERIFY(closer->seen().at(boxes).text.startsWith(
        QStringLiteral("Erreur lors de l'export automatique. Causes possibles :")));
    QCOMPARE(closer->last().title, QStringLiteral("Erreur"));
    QCOMPARE(closer->last().text, QStringLiteral("Erreur lors de l'export automatique des fiches"));

    // First: zipped, shipped on the cloud, gone locally.
    const QString zip1 = folder + QStringLiteral("/Cabinet Un - Dado Roux - A1.zip");
    QCOMPARE(zipEntries(zip1), (QStringList{"order.pdf", "patientFile.file-user-TOVIK"}));
    QCOMPARE(cloud(QStringLiteral("SELECT avancement FROM fiche WHERE idFicheCloud = ?"), c1).toInt(), 2);
    QCOMPARE(cloud(QStringLiteral("SELECT idCloudUser2 FROM fiche WHERE idFicheCloud = ?"), c1).toUInt(),
             CaseWorld::USER_CLOUD_ID);
    QCOMPARE(cloud(QStringLiteral("SELECT etat FROM commandes WHERE idCloudFiche = ?"), c1).toInt(), 2);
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
    QVERIFY(world->window->showAutoExportResult);

    // The next silent refresh takes the third; no box.
    world->window->showAutoExportResult = false;
    world->window->on_refreshFiches_clicked();
    QCOMPARE(closer->handledCount(), boxes + 2);
    QCOMPARE(zipEntries(folder + QStringLiteral("/Cabinet Trois - Dado Roux - A3.zip")).size(), 2);
    QCOMPARE(cloud(QStringLiteral("SELECT avancement FROM fiche WHERE idFicheCloud = ?"), c3).toInt(), 2);
    QVERIFY(world->window->showAutoExportResult);
}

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
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-o"), zip, QStringLiteral("order.pdf")});
    QVERIFY(unzip.waitForFinished(60000));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {dir.path() + QStringLiteral("/order.pdf"), QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(!pdf.trimmed().isEmpty(), "the order PDF holds text");
    QVERIFY(!pdf.contains(QStringLiteral("Roux")));
    QCOMPARE(local(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE idFiche = ?"), f).toInt(), 0);
}

QTEST_MAIN(TestRefresh)
#include "tst_refresh.moc"
