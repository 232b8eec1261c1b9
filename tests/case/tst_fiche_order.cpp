// The order form of the production tab and the order preview: requirement level, translucency
// steps, the custom translucency mode and the mirroring between reference and production tooth.

#include "adjointe.h"
#include "adjointe_form.h"
#include "casefixture.h"
#include "conjointe.h"
#include "conjointe_form.h"
#include "fiche_form.h"
#include "goldenimage.h"
#include "image.h"

#include <QDataStream>

using CaseFixture::Env;

namespace {

// Unpacks the typeCommande column, a QStringList written through QDataStream. Empty input gives an
// empty list, which is why callers read the first entry with value(0), which tolerates a missing
// index.
QStringList orderList(const QByteArray& stored)
{
    QStringList list;
    QDataStream in(stored);
    in >> list;
    return list;
}

} // namespace

// Checks the order controls by seeding one record, opening it in a window and clicking, then
// comparing the window's fields, its widgets and the stored row. Most tests go through
// openOrder(), which leaves the record's id in lastId for the database checks. The environment
// lives for the whole class and is reset before each data row. inversionCode() is the exception:
// it sets the teeth on a bare window and needs no record.
class TestFicheOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void translucencySteps_data();
    void translucencySteps();
    void customTranslucency_data();
    void customTranslucency();
    void customValueOnOpening_data();
    void customValueOnOpening();
    void requirementButtons_data();
    void requirementButtons();
    void missingTeethAreRefused_data();
    void missingTeethAreRefused();
    void storedLevelShownWithoutProductionTooth_data();
    void storedLevelShownWithoutProductionTooth();
    void inversionCode_data();
    void inversionCode();
    void previewShownAndPrinted();
    void switchingFormsKeepsWhatWasTyped();
    void radioButtonWithoutProductionTooth();

private:
    // idDent packs both teeth as production * 100 + reference: 1121 is production 11 from
    // reference 21, 2100 has no reference and 21 has no production tooth.
    std::unique_ptr<fiche> openOrder(uint idDent = 1121, int exigenceTrans = 0, uint exigence = 1);
    std::unique_ptr<Env> env;
    // Id of the record last inserted; it must be set before any column check, as a stale id would
    // read another row.
    uint lastId = 0;
};

void TestFicheOrder::initTestCase()
{
    env = std::make_unique<Env>();
    QVERIFY2(env->ok(), qPrintable(env->error()));
}

void TestFicheOrder::init()
{
    // Runs before each data row, so no row sees a record or window state left by the one before.
    env->reset();
}

void TestFicheOrder::cleanupTestCase()
{
    env.reset();
}

std::unique_ptr<fiche> TestFicheOrder::openOrder(uint idDent, int exigenceTrans, uint exigence)
{
    FicheSeed seed;
    seed.id_dent = idDent;
    seed.exigenceTrans = exigenceTrans;
    seed.exigence = exigence;
    // The teeth list has to agree with the packed id: 1121 / 100 gives {11}, while 21 is below 100
    // and gives an empty list.
    seed.teeth = idDent >= 100 ? QList<int>{int(idDent / 100)} : QList<int>{};
    lastId = env->insert(CaseFixture::record(seed));
    return env->openFully(lastId);
}

void TestFicheOrder::translucencySteps_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QStringList>("texts");
    // One expected value for each click. A step is 10 and the range stops at -30 and 30, so the
    // last value is listed twice to click once more at the limit. The label shows the value
    // divided by 10, always with a sign, hence "+0".
    QTest::newRow("minus from 0") << 0 << "butTransMoins" << QList<int>{-10, -20, -30, -30}
                                  << QStringList{"-1", "-2", "-3", "-3"};
    QTest::newRow("plus from 0") << 0 << "butTransPlus" << QList<int>{10, 20, 30, 30}
                                 << QStringList{"+1", "+2", "+3", "+3"};
    QTest::newRow("default from -20") << -20 << "butTransText" << QList<int>{0, 0} << QStringList{"+0", "+0"};
}

void TestFicheOrder::translucencySteps()
{
    QFETCH(int, start);
    QFETCH(QString, button);
    QFETCH(QList<int>, values);
    QFETCH(QStringList, texts);
    auto w = openOrder(1121, start);
    QVERIFY(w);
    // Looked up by object name through the common button base class, so one body serves all three
    // buttons.
    auto* b = w->findChild<QAbstractButton*>(button);
    QVERIFY(b);
    for (int i = 0; i < values.size(); ++i) {
        // Each click rebuilds and stores, also when the value stays.
        env->fx->execLocal("UPDATE fiche SET exigenceTrans = 99 WHERE idFiche = ?", {lastId});
        // Cleared before the click, so a non-null image afterwards must come from a rebuild made
        // by that click.
        w->commandeImage = QImage();
        b->click();
        QCOMPARE(int(w->exigenceTrans), values[i]);
        QCOMPARE(env->column(lastId, "exigenceTrans").toInt(), values[i]);
        QCOMPARE(w->ui->butTransText->text(), texts[i]);
        QVERIFY(!w->getCommandeImage().isNull());
    }
}

void TestFicheOrder::customTranslucency_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("checked");
    QTest::addColumn<int>("unchecked");
    QTest::addColumn<QString>("text");
    // The custom mode is kept in the same number, one unit further from zero: 20 becomes 21 and
    // -10 becomes -11, while 0 becomes 1. Unchecking drops that unit and gives back the step that
    // was set before.
    QTest::newRow("20") << 20 << 21 << 20 << "+2";
    QTest::newRow("0") << 0 << 1 << 0 << "+0";
    QTest::newRow("-10") << -10 << -11 << -10 << "-1";
    QTest::newRow("-30") << -30 << -31 << -30 << "-3";
    QTest::newRow("30") << 30 << 31 << 30 << "+3";
}

void TestFicheOrder::customTranslucency()
{
    QFETCH(int, start);
    QFETCH(int, checked);
    QFETCH(int, unchecked);
    QFETCH(QString, text);
    auto w = openOrder(1121, start);
    QVERIFY(w);
    // The start values are multiples of 10, so the record must open with the custom mode off.
    QVERIFY(!w->ui->cbTranslu->isChecked());
    w->ui->cbTranslu->click();
    QVERIFY(w->ui->cbTranslu->isChecked());
    QCOMPARE(int(w->exigenceTrans), checked);
    QCOMPARE(env->column(lastId, "exigenceTrans").toInt(), checked);
    // No step applies in custom mode, so the label is emptied and the three step buttons are
    // disabled.
    QCOMPARE(w->ui->butTransText->text(), QString());
    QVERIFY(!w->ui->butTransMoins->isEnabled());
    QVERIFY(!w->ui->butTransPlus->isEnabled());
    QVERIFY(!w->ui->butTransText->isEnabled());
    // The custom map is the production tooth's drawing itself.
    const QImage drawing =
        QImage(":/maskExigenceDent/images/maskExigenceDent/11/11.png").convertToFormat(QImage::Format_RGB32);
    // QImage finds images of different formats unequal, which is why the resource was converted to
    // RGB32 first.
    QCOMPARE(*w->previewCommande, drawing);

    // The second click must restore value, label and buttons, so the step survives a round trip
    // through the custom mode.
    w->ui->cbTranslu->click();
    QCOMPARE(int(w->exigenceTrans), unchecked);
    QCOMPARE(env->column(lastId, "exigenceTrans").toInt(), unchecked);
    QCOMPARE(w->ui->butTransText->text(), text);
    QVERIFY(w->ui->butTransMoins->isEnabled());
}

void TestFicheOrder::customValueOnOpening_data()
{
    QTest::addColumn<uint>("idDent");
    QTest::addColumn<bool>("checked");
    QTest::newRow("both teeth") << 1121u << true;
    // 1100 has production tooth 11 and reference 0; the box then stays unchecked although the
    // stored value is a custom one.
    QTest::newRow("no reference tooth") << 1100u << false;
}

void TestFicheOrder::customValueOnOpening()
{
    QFETCH(uint, idDent);
    QFETCH(bool, checked);
    auto w = openOrder(idDent, 21);
    QVERIFY(w);
    QCOMPARE(w->ui->cbTranslu->isChecked(), checked);
    // Opening must not rewrite the value: 21 stays 21 in the window and in the row even where the
    // box cannot show it.
    QCOMPARE(int(w->exigenceTrans), 21);
    QCOMPARE(env->column(lastId, "exigenceTrans").toInt(), 21);
    if (checked) {
        QVERIFY(!w->ui->butTransMoins->isEnabled());
        QCOMPARE(w->ui->butTransText->text(), QString());
    }
}

void TestFicheOrder::requirementButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("level");
    // The three buttons store 0, 1 and 2, from the lowest requirement to the highest.
    QTest::newRow("Faible") << "ButqualtieA" << 0;
    QTest::newRow("Standard") << "ButqualtieB" << 1;
    QTest::newRow("Forte") << "ButqualtieC" << 2;
}

void TestFicheOrder::requirementButtons()
{
    QFETCH(QString, button);
    QFETCH(int, level);
    // The record starts on another level than the one clicked, 2 for level 0 and 0 for the others,
    // so the click always has something to change.
    auto w = openOrder(1121, -10, level == 0 ? 2 : 0);
    QVERIFY(w);
    // A copy by value, so a map rebuilt later in the window does not alter what is compared.
    const QImage translucency = *w->previewCommande;
    const QImage before = w->getCommandeImage();
    // A changed camera picture would show if the translucency map were recomputed.
    w->imageBayer->fill(Qt::black);
    w->findChild<QToolButton*>(button)->click();
    QCOMPARE(int(w->exigence), level);
    QCOMPARE(env->column(lastId, "exigence").toInt(), level);
    QCOMPARE(w->ui->ButqualtieA->isChecked(), level == 0);
    QCOMPARE(w->ui->ButqualtieB->isChecked(), level == 1);
    QCOMPARE(w->ui->ButqualtieC->isChecked(), level == 2);
    QCOMPARE(*w->previewCommande, translucency);
    // The preview has to change with the level although the translucency map and its value stay
    // the same.
    QVERIFY(w->getCommandeImage() != before);
    QCOMPARE(int(w->exigenceTrans), -10);
}

void TestFicheOrder::missingTeethAreRefused_data()
{
    QTest::addColumn<uint>("idDent");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    const QString noProduction = "Veuillez sélectionner la ou les dent(s) de production";
    const QString noReference = "Veuillez sélectionner une dent de référence dans l'onglet d'analyse.";
    const QString none = "Veuillez sélectionner la dent de référence (onglet Analyse) ainsi que la(les) dent(s) de "
                         "production (onglet Production)";
    // Six buttons share the case of reference tooth 11 without a production tooth. The button name
    // goes into the row name so that a failure tells which one it was.
    for (const char* b : {"ButqualtieA", "ButqualtieB", "ButqualtieC", "butTransMoins", "butTransPlus", "butTransText"})
        QTest::addRow("reference only, %s", b) << 11u << b << noProduction;
    QTest::newRow("production only") << 2100u << "ButqualtieC" << noReference;
    // An id of 0 has neither tooth and gets its own message naming both tabs.
    QTest::newRow("neither") << 0u << "butTransPlus" << none;
}

void TestFicheOrder::missingTeethAreRefused()
{
    QFETCH(uint, idDent);
    QFETCH(QString, button);
    QFETCH(QString, message);
    // Opens at translucency 10 and level 1, values that an accepted click on most of these buttons
    // would change: the plus button, for one, would store 20.
    auto w = openOrder(idDent, 10, 1);
    QVERIFY(w);
    w->findChild<QAbstractButton*>(button)->click();
    QCOMPARE(w->ui->labelCommande->text(), message);
    // The buttons still show the level that stays stored, whichever one the click toggled.
    QVERIFY(!w->ui->ButqualtieA->isChecked() && w->ui->ButqualtieB->isChecked() && !w->ui->ButqualtieC->isChecked());
    QCOMPARE(env->column(lastId, "exigence").toInt(), 1);
    QCOMPARE(env->column(lastId, "exigenceTrans").toInt(), 10);
    // A refused click must leave no preview behind that could be taken for an order.
    QVERIFY(w->getCommandeImage().isNull());
}

void TestFicheOrder::storedLevelShownWithoutProductionTooth_data()
{
    QTest::addColumn<uint>("idDent");
    QTest::addColumn<uint>("level");
    QTest::addColumn<QString>("checked");
    // A measurement from the device: a reference tooth at most, and the level 0 of a new row.
    QTest::newRow("new case, Faible") << 21u << 0u << "ButqualtieA";
    QTest::newRow("no tooth at all, Faible") << 0u << 0u << "ButqualtieA";
    QTest::newRow("Standard") << 21u << 1u << "ButqualtieB";
    QTest::newRow("Forte") << 0u << 2u << "ButqualtieC";
}

void TestFicheOrder::storedLevelShownWithoutProductionTooth()
{
    QFETCH(uint, idDent);
    QFETCH(uint, level);
    QFETCH(QString, checked);
    auto w = openOrder(idDent, 0, level);
    QVERIFY(w);
    // Both ids used here, 21 and 0, are below 100 and so give no production tooth.
    QCOMPARE(int(w->dentProduction), 0);
    // What the window shows is what an order of this record is sent with.
    QCOMPARE(env->column(lastId, "exigence").toUInt(), level);
    // Checks all three buttons: the named one must be down and the two others up.
    for (const char* name : {"ButqualtieA", "ButqualtieB", "ButqualtieC"})
        QCOMPARE(w->findChild<QToolButton*>(name)->isChecked(), checked == name);
}

void TestFicheOrder::inversionCode_data()
{
    QTest::addColumn<int>("reference");
    QTest::addColumn<int>("production");
    QTest::addColumn<int>("code");
    // The sign is negative when the two teeth lie in opposite jaws, and the size is 2 when they
    // lie on opposite sides of the mouth. So 11 to 41 changes jaw only and gives -1, 11 to 31
    // changes both and gives -2, and 36 to 46 changes side only and gives 2.
    QTest::newRow("11, 12") << 11 << 12 << 1;
    QTest::newRow("11, 41") << 11 << 41 << -1;
    QTest::newRow("11, 21") << 11 << 21 << 2;
    QTest::newRow("11, 31") << 11 << 31 << -2;
    QTest::newRow("36, 46") << 36 << 46 << 2;
    QTest::newRow("24, 35") << 24 << 35 << -1;
    // Without a reference tooth there is nothing to mirror, and the code is the same 1 as for
    // teeth of one quadrant.
    QTest::newRow("no reference") << 0 << 21 << 1;
}

void TestFicheOrder::inversionCode()
{
    QFETCH(int, reference);
    QFETCH(int, production);
    QFETCH(int, code);
    auto w = env->window();
    // The teeth are set directly on the window, since the code is derived from these two fields.
    w->dentReference = quint8(reference);
    w->dentProduction = quint8(production);
    QCOMPARE(w->inversionCode(), code);
}

void TestFicheOrder::previewShownAndPrinted()
{
    // Production 21 from reference 11 are opposite sides of the same jaw, so this preview goes
    // through the left-right mirroring.
    auto w = openOrder(2111, 0, 2);
    QVERIFY(w);
    const QImage preview = w->getCommandeImage();
    QCOMPARE(preview.size(), QSize(400, 400));
    // The pointer is checked before it is used, as a label without a pixmap can return null here.
    QVERIFY(w->ui->labelCommande->pixmap());
    QCOMPARE(w->ui->labelCommande->pixmap()->size(), QSize(400, 400));

    // The same preview from the analysis object, with the window's translucency map, mirrored.
    image reference;
    reference.teintiers = w->analyse->teintiers;
    Mask400 zones, zoneShades;
    ShadeMap400 shades;
    // Passed by pointer below, so a copy is used to keep the window's own map out of reach.
    QImage translucency = *w->previewCommande;
    // A reference to the window's decoded measurement, so both previews start from the same
    // planes, contour and masks.
    DecodedMeasurement& d = w->decoded();
    const QImage expected =
        reference
            .buildPreviewImage(21, 2, 255, w->analyse->teintiers[0], &d.contour, d.maskDent, d.zoneGencive,
                               &translucency, d.rawPlanes.list(), zones.grid(), zoneShades.grid(), shades.grid(), 2,
                               true, w->vecteurGencive, d.carteCoef)
            .mirrored(true, false);
    // Must match pixel for pixel, as both images are built from the same inputs. The golden image
    // below catches what this cannot: a change in the drawing code that alters both sides alike.
    QCOMPARE(preview, expected);
    GOLDEN_COMPARE_WITH(preview, "order-preview-21-from-11-nine-zones", (GoldenImage::Options{2, 40}));
}

void TestFicheOrder::switchingFormsKeepsWhatWasTyped()
{
    FicheSeed seed;
    // The seed's order is replaced by an empty one, so whatever is found in the column later was
    // written by the window.
    lastId = env->insert([&] {
        QVariantMap row = CaseFixture::record(seed);
        row.insert("typeCommande", QByteArray());
        return row;
    }());
    auto w = env->openFully(lastId);
    QVERIFY(w);
    // Opening alone stores no order; the first write comes from typing.
    QVERIFY(env->column(lastId, "typeCommande").toByteArray().isEmpty());
    QVERIFY(w->ui->rbConjointe->isChecked());
    // indexOf() gives -1 for a widget that is not in the layout, so 0 means that the fixed form is
    // already in place.
    QCOMPARE(w->ui->frameTypeCommande->layout()->indexOf(w->conjointeForm()), 0);

    // Typing in the fixed form writes the order once per change.
    QTest::keyClicks(w->conjointeForm()->form()->lineMoignonCoul, "ND4");
    QStringList stored = orderList(env->column(lastId, "typeCommande").toByteArray());
    // The first entry tells the forms apart: "11" for the fixed form, "22" for the other.
    QCOMPARE(stored.value(0), QStringLiteral("11"));
    QVERIFY(stored.contains("ND4"));

    w->ui->rbAdjointe->click();
    QCOMPARE(w->typeProthese, 1);
    stored = orderList(env->column(lastId, "typeCommande").toByteArray());
    QCOMPARE(stored.value(0), QStringLiteral("22"));
    // A switch stores the form now shown, so the text typed in the fixed form is absent from the
    // row, though its widget still keeps it.
    QVERIFY(!stored.contains("ND4"));
    // isVisibleTo() asks whether the form would show if the frame did, which works even when the
    // window is not on screen.
    QVERIFY(w->adjointeForm()->isVisibleTo(w->ui->frameTypeCommande));
    QVERIFY(!w->conjointeForm()->isVisibleTo(w->ui->frameTypeCommande));
    QTest::keyClicks(w->adjointeForm()->form()->contreplakDents, "7");

    w->ui->rbConjointe->click();
    QCOMPARE(w->typeProthese, 0);
    stored = orderList(env->column(lastId, "typeCommande").toByteArray());
    QCOMPARE(stored.value(0), QStringLiteral("11"));
    // The text is back without being typed again, so the form kept its input while it was hidden.
    QVERIFY(stored.contains("ND4"));
    QCOMPARE(w->typeCommande, env->column(lastId, "typeCommande").toByteArray());
    // Never doubled in the frame.
    QCOMPARE(w->ui->frameTypeCommande->layout()->count(), 1);
    // Clicking the button that is already selected must not add the form a second time.
    w->ui->rbConjointe->click();
    QCOMPARE(w->ui->frameTypeCommande->layout()->count(), 1);
}

void TestFicheOrder::radioButtonWithoutProductionTooth()
{
    auto w = openOrder(21, 0, 1);
    QVERIFY(w);
    // A dummy picture, so that its removal by the switch can be seen.
    w->ui->labelCommande->setPixmap(QPixmap(10, 10));
    w->ui->rbAdjointe->click();
    // Both a null pointer and a null pixmap count as cleared, since the label may report either.
    QVERIFY(!w->ui->labelCommande->pixmap() || w->ui->labelCommande->pixmap()->isNull());
    // The loading flag must be down again even though the switch had no production tooth to draw.
    QVERIFY(!w->isLoading);
}

QTEST_MAIN(TestFicheOrder)
#include "tst_fiche_order.moc"
