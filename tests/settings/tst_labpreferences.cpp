/*
 * Follows the preference text from the form of ParametresDialog into the societeData rows of both
 * databases and back. formState() condenses the form into one string, so a single comparison
 * covers a whole load, and stored() reads the raw text from either side. init() gives each row a
 * fresh Lab world and dialog; cleanup() brings the cloud back before the world is released.
 * Loading prefers the local text and falls back to the cloud, while saving has to change both rows
 * or neither.
 */
#include "settingsworld.h"

#include <modalcloser.h>
#include <parametresdialog.h>
#include <parametresdialog_form.h>
#include <resources_init.h>

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

// The company's preference text: the tab "Préférences" written to and read from the local and
// the cloud `societeData` rows.
namespace {

// The rows of the tab as letters, left to right: L (left), M (middle), R (right), - (none);
// then the chart (F/U), the unit (m/i) and the folder field.
QString formState(const Ui_ParametresDialog* ui)
{
    // Rows with two buttons hold nullptr in the middle, hence the null test before the M case.
    const QList<QList<QRadioButton*>> rows{{ui->rbUselessAge, ui->rbRecommendedAge, ui->rbNeededAge},
                                           {ui->rbUselessGenre, ui->rbRecommendedGenre, ui->rbNeededGenre},
                                           {ui->rbUselessPictures, ui->rbRecommendedPictures, ui->rbNeededPictures},
                                           {ui->rbCommandQYUseless, nullptr, ui->rbCommandQYNeeded},
                                           {ui->rbMailAlertUseless, nullptr, ui->rbMailAlertNeeded},
                                           {ui->rbAutoAcceptUseless, nullptr, ui->rbAutoAcceptNeeded},
                                           {ui->rbFicheAutoUseless, nullptr, ui->rbFicheAutoNeeded},
                                           {ui->rbFicheAutoNameUseless, nullptr, ui->rbFicheAutoNameNeeded}};
    QString s;
    for (const auto& row : rows) {
        // Stays "-" if no button of the row is checked, so an unset row is told apart from each
        // valid choice.
        QChar c('-');
        if (row[0]->isChecked())
            c = 'L';
        else if (row[1] && row[1]->isChecked())
            c = 'M';
        else if (row[2]->isChecked())
            c = 'R';
        s += c;
    }
    s += QLatin1Char(' ');
    // With "classic" and "millimeter" chosen, this line and the next add "Fm".
    s += ui->qrbTeethChartUS->isChecked() ? 'U' : (ui->qrbTeethChartClassic->isChecked() ? 'F' : '-');
    s += ui->qrbUnitInch->isChecked() ? 'i' : (ui->qrbUnitMilimeter->isChecked() ? 'm' : '-');
    s += QLatin1Char(' ') + ui->leFicheAutoFolder->text();
    return s;
}

// The keys stand in the order in which the dialog writes them, since the stored text is compared
// as a whole and not key by key.
const char* const kAllKeys =
    "prefAge:%1;prefGenre:%2;prefPictures:%3;prefCommandQY:%4;prefMailAlert:%5;prefAutoAccept:%6;"
    "prefFicheAuto:%7;prefFicheAutoName:%8;prefTeethNumberChart:%9;prefMeasureUnit:%10;prefAutoAcceptFolder:%11";

} // namespace

class TestLabPreferences : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaultsAsWritten();
    void roundTrip_data();
    void roundTrip();
    void parse_data();
    void parse();
    void unusableFolderStoresTheDefault_data();
    void unusableFolderStoresTheDefault();
    void cloudDownLeavesBothRows();
    void companyWithoutCloudIdStoresNothing();
    void resetKeepsChartAndHidesPanel();

private:
    // Both databases are asked with the cloud ID of the company, because the local row is keyed by
    // it too.
    QString stored(bool cloud)
    {
        const QString sql = QStringLiteral("SELECT preferences FROM societeData WHERE idSociete = ?");
        return (cloud ? fx->scalarCloud(sql, {world->cloudCompany}) : fx->scalarLocal(sql, {world->cloudCompany}))
            .toString();
    }
    // Callers append "AutoExport/" directly, without a separator of their own.
    QString docs() const { return ParametresDialog::DOCUMENTS_PATH; }

    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SettingsWorld> world;
    std::unique_ptr<ParametresDialog> dialog;
    // Points into dialog and does not own the form; init() sets it anew, as the previous form goes
    // away with its dialog.
    Ui_ParametresDialog* ui = nullptr;
};

void TestLabPreferences::initTestCase()
{
    chromalyneInitResources();
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    DB_REQUIRE_CLOUD(*fx);
    world = std::make_unique<SettingsWorld>(*fx);
}

void TestLabPreferences::init()
{
    QVERIFY2(world->build(SettingsWorld::Lab), qPrintable(world->why()));
    dialog = std::make_unique<ParametresDialog>(world->user.get(), world->company.get(), world->sql.get(), nullptr,
                                                nullptr, nullptr);
    ui = dialog->form();
}

void TestLabPreferences::cleanup()
{
    // Comes first, so that a test that cut the cloud off, even one that failed half-way, does not
    // pass that state on.
    world->cloudUp();
    dialog.reset();
    world->release();
}

// Pins the full text that a reset followed by a save produces, the same on both sides. Saving also
// creates the export folder.
void TestLabPreferences::defaultsAsWritten()
{
    dialog->resetProsthesistPreferences();
    QVERIFY(dialog->saveProsthesistPreferences());
    const QString expected =
        QStringLiteral("prefAge:recommended;prefGenre:recommended;prefPictures:recommended;prefCommandQY:needed;"
                       "prefMailAlert:useless;prefAutoAccept:useless;prefFicheAuto:useless;prefFicheAutoName:needed;"
                       "prefTeethNumberChart:classic;prefMeasureUnit:millimeter;prefAutoAcceptFolder:")
        + docs() + QStringLiteral("AutoExport/");
    QCOMPARE(stored(true), expected);
    QCOMPARE(stored(false), expected);
    QVERIFY(QFileInfo(docs() + "AutoExport").isDir());
    QVERIFY(world->sql->isUSNumberChart(world->cloudCompany) == false);
}

// values: the eleven values as stored (folder escaped); the folder field is what the user
// typed (relative to the test's home).
void TestLabPreferences::roundTrip_data()
{
    // values has ten entries, in the order of kAllKeys; the folder column supplies the eleventh.
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("state");

    QTest::newRow("every right-hand button")
        << QStringList{"needed", "needed", "needed", "needed", "needed", "needed", "needed", "needed", "US", "inch"}
        << "exports/plain"
        << "RRRRRRRR Ui";
    QTest::newRow("every left-hand button") << QStringList{"useless", "useless", "useless", "useless", "useless",
                                                           "useless", "useless", "useless", "classic", "millimeter"}
                                            << "exports/left"
                                            << "LLLLLLLL Fm";
    // Colon and semicolon separate keys and items in the text, so they must be escaped inside the
    // folder. The values give the letters one by one: recommended M, needed R, useless L, needed
    // R, useless L, needed R, needed R, useless L, thus "MRLRLRRL".
    QTest::newRow("mixed, folder with colon and semicolon")
        << QStringList{"recommended", "needed", "useless", "needed", "useless",
                       "needed",      "needed", "useless", "US",     "millimeter"}
        << "Volumes/Lab:Share/Export;2"
        << "MRLRLRRL Um";
}

void TestLabPreferences::roundTrip()
{
    QFETCH(QStringList, values);
    QFETCH(QString, folder);
    QFETCH(QString, state);

    // Lies below the home of the test, where saving can create the folder.
    const QString path = fx->home().path() + QLatin1Char('/') + folder;
    // The first arg() call fills %1 to %9, the second %10 and %11. In the folder, a colon is
    // written as character 1 and a semicolon as character 2, so "Lab:Share" no longer holds a
    // separator.
    QVERIFY(dialog->applyPreferencesText(
        QString::fromLatin1(kAllKeys)
            .arg(values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7], values[8])
            .arg(values[9], QString(path).replace(':', QChar(1)).replace(';', QChar(2)))));
    // The form shows the path with its real colon and semicolon again.
    QCOMPARE(formState(ui), state + QLatin1Char(' ') + path);
    QVERIFY(dialog->saveProsthesistPreferences());
    QVERIFY(QFileInfo(path).isDir());

    QString escaped = path;
    escaped.replace(':', QChar(1)).replace(';', QChar(2));
    const QString expected =
        QString::fromLatin1(kAllKeys)
            .arg(values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7], values[8])
            .arg(values[9], escaped);
    QCOMPARE(stored(true), expected);
    QCOMPARE(stored(false), expected);
    // States the escaping outright, apart from the comparison with a text built the same way as
    // the input.
    QVERIFY(!stored(false).contains(QStringLiteral("Lab:Share")));

    // A fresh dialog reads it back into the same form.
    ParametresDialog other(world->user.get(), world->company.get(), world->sql.get(), nullptr, nullptr, nullptr);
    QVERIFY(other.loadProsthesistPreferences());
    QCOMPARE(formState(other.form()), state + QLatin1Char(' ') + path);
    QCOMPARE(world->sql->isUSNumberChart(world->cloudCompany), values[8] == "US");
}

// local / cloud: the stored rows ("-" no row; "DOWN" for the cloud: unreachable).
// The chart is set to "Universel" before loading, to show what a text leaves as it is.
void TestLabPreferences::parse_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("cloud");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("state");

    // The letters of the defaults: age, gender and pictures recommended (MMM), command needed (R),
    // the next three useless (LLL), the name needed (R).
    const QString d = QStringLiteral("MMMRLLLR");
    QTest::newRow("nothing stored: defaults, chart kept") << "-"
                                                          << "-" << false << d + " Ui";
    QTest::newRow("empty rows: defaults") << ""
                                          << "" << false << d + " Ui";
    // "Recommended" is not "recommended", so the age falls to L, and "Needed" leaves the
    // two-button rows at L. "us" is not "US", so the chart goes to F, while the unit is not given
    // and stays at i.
    QTest::newRow("values are case-sensitive")
        << "prefMailAlert:Needed;prefAge:Recommended;prefCommandQY:Needed;prefTeethNumberChart:us"
        << "-" << true << "LMMLLLLR Fi";
    // The genre is given twice: needed, then useless. The second one decides, hence L in second
    // place.
    QTest::newRow("last duplicate wins") << "prefGenre:needed;prefAge:needed;prefGenre:useless"
                                         << "-" << true << "RLMRLLLR Ui";
    // "prefAge:needed:x" has a part too many and "prefPictures" has no value, so both rows keep M.
    // Only prefCommandQY is usable and moves its row from R to L.
    QTest::newRow("unknown keys and broken items skipped")
        << "prefColour:needed;prefAge:needed:x;;prefPictures;prefCommandQY:useless;:needed"
        << "-" << true << "MMMLLLLR Ui";
    // In a row of two buttons even "recommended" counts as useless: the last letter becomes L,
    // although its default is R.
    QTest::newRow("anything but needed is the left button")
        << "prefAutoAccept:yes;prefFicheAuto:needed;prefFicheAutoName:recommended;prefCommandQY:needed"
        << "-" << true << "MMMRLLRL Ui";
    // An unknown word and an empty value both select the left button; they do not bring back the
    // default M.
    QTest::newRow("three-button rows: anything else is useless") << "prefAge:maybe;prefGenre:"
                                                                 << "-" << true << "LLMRLLLR Ui";
    QTest::newRow("unit and chart") << "prefTeethNumberChart:classic;prefMeasureUnit:inch"
                                    << "-" << true << d + " Fi";
    QTest::newRow("local empty: cloud text") << ""
                                             << "prefAge:needed;prefMeasureUnit:inch" << true << "RMMRLLLR Ui";
    QTest::newRow("no local row: cloud text") << "-"
                                              << "prefPictures:useless" << true << "MMLRLLLR Ui";
    QTest::newRow("local text wins over the cloud") << "prefAge:useless"
                                                    << "prefAge:needed" << true << "LMMRLLLR Ui";
    // The expected result is true although the form shows defaults. False is expected only where
    // the cloud could be asked and neither side had a text.
    QTest::newRow("local empty, cloud unreachable: defaults") << ""
                                                              << "DOWN" << true << d + " Ui";
    QTest::newRow("local text, cloud unreachable") << "prefGenre:needed"
                                                   << "DOWN" << true << "MRMRLLLR Ui";
}

void TestLabPreferences::parse()
{
    QFETCH(QString, local);
    QFETCH(QString, cloud);
    QFETCH(bool, found);
    QFETCH(QString, state);

    // "-" inserts no row at all, which is a different case from a row with an empty text.
    if (local != "-")
        QVERIFY(fx->execLocal("INSERT INTO societeData (idSociete, preferences) VALUES (?, ?)",
                              {world->cloudCompany, local}));
    if (cloud == "DOWN")
        world->cloudDown();
    else if (cloud != "-")
        QVERIFY(fx->execCloud("INSERT INTO societeData (idSociete, preferences) VALUES (?, ?)",
                              {world->cloudCompany, cloud}));
    ui->qrbTeethChartUS->setChecked(true);
    ui->qrbUnitInch->setChecked(true);
    QCOMPARE(dialog->loadProsthesistPreferences(), found);
    // Chart and unit rows not given keep their buttons: "Ui" was set before loading.
    QCOMPARE(formState(ui), state + QLatin1Char(' ') + docs() + QStringLiteral("AutoExport/"));
}

void TestLabPreferences::unusableFolderStoresTheDefault_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty field") << "";
    QTest::newRow("below a file") << "FILE/sub";
}

void TestLabPreferences::unusableFolderStoresTheDefault()
{
    QFETCH(QString, typed);
    QString field = typed;
    // FILE is replaced by the path of a plain file created here, under which no directory can be
    // made.
    if (typed.startsWith("FILE")) {
        const QString file = fx->home().path() + "/plainfile";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        field = file + "/sub";
    }
    dialog->resetProsthesistPreferences();
    // Set after the reset, which would otherwise overwrite it with the default folder.
    ui->leFicheAutoFolder->setText(field);
    QVERIFY(dialog->saveProsthesistPreferences());
    // The folder is the last key, so the end of the text is enough for the check.
    QVERIFY(stored(true).endsWith(QStringLiteral("prefAutoAcceptFolder:") + docs() + QStringLiteral("AutoExport/")));
    QCOMPARE(stored(false), stored(true));
    // The default goes only into the stored text; the field keeps what the user typed.
    QCOMPARE(ui->leFicheAutoFolder->text(), field);
}

void TestLabPreferences::cloudDownLeavesBothRows()
{
    const QString before = QStringLiteral("prefAge:needed");
    QVERIFY(
        fx->execLocal("INSERT INTO societeData (idSociete, preferences) VALUES (?, ?)", {world->cloudCompany, before}));
    QVERIFY(
        fx->execCloud("INSERT INTO societeData (idSociete, preferences) VALUES (?, ?)", {world->cloudCompany, before}));
    // Makes the form differ from the stored text in age and genre, so a write to either row would
    // show.
    dialog->resetProsthesistPreferences();
    ui->rbUselessGenre->setChecked(true);
    world->cloudDown();
    QVERIFY(!dialog->saveProsthesistPreferences());
    // The local row must stay as it was too: changing it alone would leave the two databases with
    // different preferences.
    QCOMPARE(stored(false), before);
    QCOMPARE(stored(true), before);
}

// The rows are keyed by the cloud ID, so with ID 0 there is no key to save under; the save reports
// false and writes to neither side.
void TestLabPreferences::companyWithoutCloudIdStoresNothing()
{
    world->company->idCloud = 0;
    dialog->resetProsthesistPreferences();
    QVERIFY(!dialog->saveProsthesistPreferences());
    QCOMPARE(fx->scalarLocal("SELECT COUNT(*) FROM societeData").toInt(), 0);
    QCOMPARE(fx->scalarCloud("SELECT COUNT(*) FROM societeData").toInt(), 0);
}

void TestLabPreferences::resetKeepsChartAndHidesPanel()
{
    ui->qrbTeethChartUS->setChecked(true);
    ui->rbFicheAutoNeeded->setChecked(true);
    // isHidden() and not isVisible(), because the dialog is not shown here and its children would
    // count as invisible either way.
    QVERIFY(!ui->widOptionsFicheAuto->isHidden());
    dialog->resetProsthesistPreferences();
    QVERIFY(ui->qrbTeethChartUS->isChecked());
    QVERIFY(ui->widOptionsFicheAuto->isHidden());
    // The chart keeps U, while the unit goes back to m and the folder to its default.
    QCOMPARE(formState(ui), QStringLiteral("MMMRLLLR Um ") + docs() + "AutoExport/");
    // The panel follows the row both ways.
    ui->rbFicheAutoNeeded->setChecked(true);
    QVERIFY(!ui->widOptionsFicheAuto->isHidden());
    ui->rbFicheAutoUseless->setChecked(true);
    QVERIFY(ui->widOptionsFicheAuto->isHidden());
}

QTEST_MAIN(TestLabPreferences)
#include "tst_labpreferences.moc"
