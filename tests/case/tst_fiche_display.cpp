// Decoding the measurement into the window and the analysis view: zone modes, translucency,
// the guide menu, the user's default guide and the shade pick on the multi-zone map.

#include "casefixture.h"
#include "fiche_form.h"
#include "image.h"

#include <QGraphicsView>
#include <QSignalSpy>

#include <algorithm>
#include <cstring>

using CaseFixture::Env;

namespace {

// A closed 8-connected rectangle outline of w x h pixels (2w + 2h - 4 of them) with its top
// left corner at (x0, y0), optionally without that corner pixel.
resultSnake rectangleContour(int x0, int y0, int w, int h, bool dropCorner)
{
    // The braces zero the whole struct, so the points past nbPixels are zero too. The lambda
    // writes at n without a bounds check, so the outline must fit into the points array.
    resultSnake s{};
    int n = 0;
    auto add = [&](int x, int y) { s.points[n++] = snakePixel{quint16(x), quint16(y)}; };
    // The left side runs downwards and takes both of its corners, or leaves out the top one when
    // dropCorner is set. A full side gives h pixels, a shortened one h - 1.
    for (int y = y0 + (dropCorner ? 1 : 0); y < y0 + h; ++y)
        add(x0, y);
    // Each further side starts one pixel after the last one added, so no corner is stored twice.
    // Bottom, right and top add w - 1, h - 1 and w - 2 pixels. For 26 x 26 that is 26 + 25 + 25 +
    // 24 = 100.
    for (int x = x0 + 1; x < x0 + w; ++x)
        add(x, y0 + h - 1);
    for (int y = y0 + h - 2; y >= y0; --y)
        add(x0 + w - 1, y);
    for (int x = x0 + w - 2; x > x0; --x)
        add(x, y0);
    s.nbPixels = quint16(n);
    return s;
}

MeasurementParams recordParams(bool newFormat)
{
    MeasurementParams params;
    params.newFormat = newFormat;
    params.noise = 25;
    return params;
}

// Reads back what the scene really paints, as a check beside viewBackground(). The pixmap's image
// format depends on the platform, and QImage comparison fails on differing formats, hence the
// conversion to RGB32.
QImage sceneBackground(fiche* w)
{
    return w->scene->backgroundBrush().texture().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestFicheDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void openingDecodesOnThePool_data();
    void openingDecodesOnThePool();
    void zoneButtonsShowTheAnalysisMaps_data();
    void zoneButtonsShowTheAnalysisMaps();
    void contourLengthLimit_data();
    void contourLengthLimit();
    void pictureAndTranslucencyViews();
    void defaultGuide_data();
    void defaultGuide();
    void guideMenuSkipsBleachedGuides();
    void guideChangeIsStoredForTheUser();
    void multizoneShadePick();
    void averagingDial_data();
    void averagingDial();
    void printingMapsLeaveTheView();
    void gumDataOnlyForTheNewFormat();
    void samplesKeptOnceInTheWindow_data();
    void samplesKeptOnceInTheWindow();

private:
    // A null contour keeps the one CaseFixture::record() puts into the row. A pointer to an empty
    // array is different: it replaces the column by an empty value, so the record has no stored
    // contour.
    uint insertRecord(bool newFormat = true, const QByteArray* contour = nullptr);
    // One environment serves all tests of the class: initTestCase() builds it, init() resets it
    // before each test function or data row, and cleanupTestCase() destroys it.
    std::unique_ptr<Env> env;
};

void TestFicheDisplay::initTestCase()
{
    env = std::make_unique<Env>();
    QVERIFY2(env->ok(), qPrintable(env->error()));
}

void TestFicheDisplay::init()
{
    // This is the reset of Env itself, called through the pointer. With a dot, as in
    // cleanupTestCase(), it would delete the environment and the next test would use a null
    // pointer.
    env->reset();
}

void TestFicheDisplay::cleanupTestCase()
{
    env.reset();
}

uint TestFicheDisplay::insertRecord(bool newFormat, const QByteArray* contour)
{
    FicheSeed seed;
    QVariantMap row = CaseFixture::record(seed, recordParams(newFormat));
    if (contour)
        row.insert("typeContour", *contour);
    return env->insert(row);
}

void TestFicheDisplay::openingDecodesOnThePool_data()
{
    QTest::addColumn<bool>("newFormat");
    QTest::addColumn<bool>("storedContour");
    QTest::newRow("new format, stored contour") << true << true;
    QTest::newRow("old format, stored contour") << false << true;
    QTest::newRow("new format, automatic contour") << true << false;
}

void TestFicheDisplay::openingDecodesOnThePool()
{
    QFETCH(bool, newFormat);
    QFETCH(bool, storedContour);
    // Passing the address of this empty array makes insertRecord() overwrite the contour column,
    // which a null pointer would not do. The window then has to find a contour by itself, so only
    // its length is checked further down.
    const QByteArray none;
    const uint id = insertRecord(newFormat, storedContour ? nullptr : &none);
    auto w = env->openFully(id);
    QVERIFY(w);
    const MeasurementBuilder m;
    const resultSnake stored = m.contour();
    // The comparison covers the whole struct, including the entries behind nbPixels, so the window
    // must hold the stored contour byte for byte.
    if (storedContour)
        QCOMPARE(std::memcmp(w->contour, &stored, sizeof stored), 0);
    QVERIFY(w->contour->nbPixels > 100);
    // Inside the synthetic tooth and on the background.
    QCOMPARE(int(w->maskDent.at(150, 200)), 255);
    QCOMPARE(int(w->maskDent.at(5, 5)), 0);
    QCOMPARE(int(w->zoneGencive.at(390, 200)), 0);
    QCOMPARE(w->imageBayer->size(), QSize(400, 400));
    QCOMPARE(w->imageAffichee, *w->imageDent);
    QCOMPARE(w->zonagesValides.size(), 4);
    QVERIFY(!w->echelleTranslu.isNull());
    QVERIFY(!w->echelleTeinte.isNull());
    QCOMPARE(w->teintierIndex, 0);
    // The contour is drawn in black into the translucency map.
    const snakePixel p = w->contour->points[0];
    QCOMPARE(w->translucencyPicture().pixel(p.x, p.y), 0xFF000000u);
    QVERIFY(w->isOpened);
    QVERIFY(!w->isLoading);
}

void TestFicheDisplay::zoneButtonsShowTheAnalysisMaps_data()
{
    QTest::addColumn<bool>("newFormat");
    QTest::addColumn<QString>("button");
    // The mode is the value nbZones takes, not a count of zones: 0 stands for one zone, 2 for
    // three, 5 for nine and 6 for the multi-zone map. The other tests here use the same numbers.
    QTest::addColumn<int>("mode");
    for (bool nf : {true, false}) {
        const char* f = nf ? "new" : "old";
        QTest::addRow("%s, 1 zone", f) << nf << "but1zone" << 0;
        QTest::addRow("%s, 3 zones", f) << nf << "but3zones" << 2;
        QTest::addRow("%s, 9 zones", f) << nf << "but9zones" << 5;
        QTest::addRow("%s, multi-zone", f) << nf << "butMultizone" << 6;
    }
}

void TestFicheDisplay::zoneButtonsShowTheAnalysisMaps()
{
    QFETCH(bool, newFormat);
    QFETCH(QString, button);
    QFETCH(int, mode);
    auto w = env->openFully(insertRecord(newFormat));
    QVERIFY(w);
    auto* b = w->findChild<QToolButton*>(button);
    QVERIFY(b);
    // Another colour tool is switched on first, so the checks of tbDummy and of tool page 0 show
    // that the click on a zone button puts the tools back.
    w->ui->butEcartsTeinte->setChecked(true);
    b->click();
    QCOMPARE(w->nbZones, mode);
    QVERIFY(b->isChecked());
    QVERIFY(!w->ui->butImage->isChecked());
    QVERIFY(w->ui->tbDummy->isChecked());
    QCOMPARE(w->ui->swColorTools->currentIndex(), 0);
    QVERIFY(!w->ui->gbTeintier->isHidden());
    QCOMPARE(w->ui->gbTeintier->title(), newFormat ? QStringLiteral("Alpha") : QStringLiteral("Vita classical"));
    QVERIFY(w->ui->labelEchelle->pixmap() && !w->ui->labelEchelle->pixmap()->isNull());

    // The same map drawn by an analysis object of its own over the same measurement, mirrored.
    image reference;
    // The reference takes over the window's guides, so both maps choose among the same shades and
    // a difference can only come from the decoding or the drawing.
    reference.teintiers = w->analyse->teintiers;
    auto decoded = std::make_unique<DecodedMeasurement>();
    DecodedMeasurement& d = *decoded;
    reference.decodeMeasurement(MeasurementBuilder(recordParams(newFormat)).columns(), &d);
    // ApplyCCM() changes the picture it is given, so it works on a deep copy and d.photo stays as
    // decoded.
    QImage corrected = d.photo.copy();
    reference.ApplyCCM(&corrected);
    QImage expected(400, 400, QImage::Format_RGB32);
    ShadeMap400 shadeMap;
    // The new format is analysed on the raw planes, the old one on the normalised planes. The 4 is
    // the argument that averagingDial() feeds from the dial's label, so the window must draw with
    // an averaging of 4 as long as nobody has turned the dial.
    reference.carteTeinteDiscretes(shadeMap.grid(), w->analyse->teintiers[0], mode, &d.contour, &corrected, d.maskDent,
                                   d.zoneGencive, &expected, newFormat ? d.rawPlanes.list() : d.planes.list(), 4,
                                   newFormat, d.vecteurGencive, d.carteCoef);
    // In the modes other than 6 the grey contour lies on top of the finished map. It has to be
    // drawn before the mirroring below, because the contour points are in unmirrored coordinates.
    if (mode != 6) {
        for (int i = 0; i < d.contour.nbPixels; ++i)
            expected.setPixel(d.contour.points[i].x, d.contour.points[i].y, 0xFF464646u);
    }
    // Left and right are swapped, as in the window: map column x lands at 399 - x, so 150 goes to
    // 249, and y stays.
    expected = expected.mirrored(true, false);
    QCOMPARE(w->viewBackground(), expected);
    QCOMPARE(sceneBackground(w.get()), expected);
    // The contour line: grey in the mirrored picture, except on the multi-zone map.
    const snakePixel p = d.contour.points[0];
    // One comparison covers both cases: the pixel must be grey in modes 0, 2 and 5, and must not
    // be grey in mode 6.
    QCOMPARE(w->viewBackground().pixel(399 - p.x, p.y) == 0xFF464646u, mode != 6);
}

void TestFicheDisplay::contourLengthLimit_data()
{
    QTest::addColumn<bool>("dropCorner");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("usable");
    // The two rows sit on either side of the limit. 26 x 26 gives 2 * 26 + 2 * 26 - 4 = 100
    // pixels, which is still too short. 27 x 26 gives 102, less the dropped corner 101, which is
    // enough.
    QTest::newRow("100 pixels") << false << 26 << 100 << false;
    QTest::newRow("101 pixels") << true << 27 << 101 << true;
}

void TestFicheDisplay::contourLengthLimit()
{
    QFETCH(bool, dropCorner);
    QFETCH(int, width);
    QFETCH(int, pixels);
    QFETCH(bool, usable);
    // The square covers 187 to 212 in both directions, so the point (200, 200) tested in the mask
    // lies well inside the outline.
    const resultSnake s = rectangleContour(187, 187, width, 26, dropCorner);
    QCOMPARE(int(s.nbPixels), pixels);
    const QByteArray stored = MeasurementBuilder::encodeContour(s);
    auto w = env->openFully(insertRecord(true, &stored));
    QVERIFY(w);
    const QImage error(QStringLiteral(":/Icon/icon/image_erreur.png"));
    // Two null images compare as equal, so without this check a resource absent from the test
    // program could let the comparisons with the error picture pass for nothing.
    QVERIFY(!error.isNull());
    if (usable) {
        QCOMPARE(int(w->contour->nbPixels), pixels);
        QCOMPARE(int(w->maskDent.at(200, 200)), 255);
        QCOMPARE(w->zonagesValides.size(), 4);
        QVERIFY(!w->echelleTeinte.isNull());
        // Both sides are brought to the same format, since images of different formats count as
        // different whatever their pixels are.
        QVERIFY(w->translucencyPicture().convertToFormat(QImage::Format_RGB32)
                != error.convertToFormat(QImage::Format_RGB32));
        return;
    }
    // A contour that is too short is dropped as a whole: the length becomes 0 instead of staying
    // at 100, and mask, zones and scales stay empty.
    QCOMPARE(int(w->contour->nbPixels), 0);
    QCOMPARE(std::count(w->maskDent.begin(), w->maskDent.end(), quint8(0)), qint64(Analysis::Pixels));
    QVERIFY(w->zonagesValides.isEmpty());
    QVERIFY(w->echelleTeinte.isNull());
    QVERIFY(w->echelleTranslu.isNull());
    QCOMPARE(w->teintierIndex, 0);
    QCOMPARE(w->translucencyPicture(), error);
    // Every zone mode shows the error picture as it is.
    w->change9zones();
    // Unlike the maps, the error picture is not mirrored, and the 9-zone button does not stay
    // checked although its mode was asked for.
    QCOMPARE(w->viewBackground(), error.convertToFormat(QImage::Format_RGB32));
    QVERIFY(!w->ui->but9zones->isChecked());
}

void TestFicheDisplay::pictureAndTranslucencyViews()
{
    auto w = env->openFully(insertRecord());
    QVERIFY(w);
    QImage corrected = w->imageBayer->copy();
    w->analyse->ApplyCCM(&corrected);

    w->ui->but3zones->click();
    w->ui->butImage->click();
    QVERIFY(w->ui->gbTeintier->isHidden());
    QCOMPARE(w->ui->swColorTools->currentIndex(), 0);
    // The assignment shares the pixels until the first setPixel() detaches the copy. So the black
    // contour goes into bordered alone, and corrected remains available for the view without
    // contour.
    QImage bordered = corrected;
    for (int i = 0; i < w->contour->nbPixels; ++i)
        bordered.setPixel(w->contour->points[i].x, w->contour->points[i].y, 0xFF000000u);
    QCOMPARE(w->viewBackground(), bordered.mirrored(true, false));
    w->setCommandeImage(false);
    QCOMPARE(w->viewBackground(), corrected.mirrored(true, false));

    // A zone mode is entered first, so the checks show the translucency button leaving it: the
    // zone button goes off, while butImage is checked together with butTranslu.
    w->ui->but9zones->click();
    w->ui->butTranslu->click();
    QVERIFY(w->ui->butImage->isChecked());
    QVERIFY(!w->ui->but9zones->isChecked());
    QVERIFY(w->ui->butTranslu->isChecked());
    QCOMPARE(w->ui->gbTeintier->title(), QString());
    QCOMPARE(w->viewBackground(), w->translucencyPicture().mirrored(true, false));
    QVERIFY(!w->measureLine->isVisible());
    QVERIFY(!w->ecartRect->isVisible());
}

void TestFicheDisplay::defaultGuide_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("after");
    // The stored key is the guide's name directly followed by "Second", so "Delta" alone matches
    // nothing. Without a match the window falls back to index 0 and stores "AlphaSecond" in place
    // of the old value.
    QTest::newRow("no default") << "" << 0 << "AlphaSecond";
    QTest::newRow("unknown guide") << "ZuluSecond" << 0 << "AlphaSecond";
    QTest::newRow("name alone") << "Delta" << 0 << "AlphaSecond";
    QTest::newRow("known guide") << "DeltaSecond" << 3 << "DeltaSecond";
    // A bleached guide is left out of the menu but is still accepted as a stored default, so index
    // 2 can be opened though it cannot be picked there.
    QTest::newRow("bleached guide as default") << "Bleachedguide 3DSecond" << 2 << "Bleachedguide 3DSecond";
}

void TestFicheDisplay::defaultGuide()
{
    QFETCH(QString, stored);
    QFETCH(int, index);
    QFETCH(QString, after);
    // The default guide exists twice, in the user object and in the database row. Both start with
    // the same value here, and both are checked after the window has opened.
    env->user->teintier = stored;
    env->fx->execLocal("UPDATE utilisateur SET teintier = ? WHERE idUtilisateur = ?",
                       {stored, env->user->idUtilisateur});
    auto w = env->openFully(insertRecord());
    QVERIFY(w);
    QCOMPARE(w->teintierIndex, index);
    QCOMPARE(env->user->teintier, after);
    QCOMPARE(
        env->fx->scalarLocal("SELECT teintier FROM utilisateur WHERE idUtilisateur = ?", {env->user->idUtilisateur})
            .toString(),
        after);
}

void TestFicheDisplay::guideMenuSkipsBleachedGuides()
{
    // This uses open() and not openFully(), so the guide menu must already be filled when open()
    // returns.
    auto w = env->open(insertRecord());
    QVERIFY(w);
    QMenu* menu = w->ui->tbSelectTeintier->menu();
    QVERIFY(menu);
    QStringList entries;
    for (QAction* a : menu->actions())
        entries << a->objectName() + "=" + a->text();
    // The number in the object name is the guide's index in the full list, not its place in the
    // menu. With index 2 left out, the last entry is still selectTeintier_3, the name by which
    // guideChangeIsStoredForTheUser() finds it.
    QCOMPARE(entries, (QStringList{"selectTeintier_0=Alpha", "selectTeintier_1=Bravo", "selectTeintier_3=Delta"}));
    for (QAction* a : menu->actions())
        QVERIFY(!a->isCheckable());
}

void TestFicheDisplay::guideChangeIsStoredForTheUser()
{
    auto w = env->openFully(insertRecord());
    QVERIFY(w);
    w->ui->but9zones->click();
    w->ui->butEcartsTeinte->setChecked(true);
    // The rectangle is shown by hand, so that finding it hidden afterwards proves that the change
    // of guide did it.
    w->ecartRect->show();
    QAction* delta = w->findChild<QAction*>("selectTeintier_3");
    QVERIFY(delta);
    delta->trigger();
    QCOMPARE(w->teintierIndex, 3);
    QCOMPARE(w->nbZones, 5);
    QVERIFY(w->ui->but9zones->isChecked());
    QVERIFY(w->ui->tbDummy->isChecked());
    QVERIFY(!w->ecartRect->isVisible());
    QCOMPARE(w->ui->swColorTools->currentIndex(), 0);
    QCOMPARE(w->ui->gbTeintier->title(), QStringLiteral("Delta"));
    QCOMPARE(env->user->teintier, QStringLiteral("DeltaSecond"));
    QCOMPARE(
        env->fx->scalarLocal("SELECT teintier FROM utilisateur WHERE idUtilisateur = ?", {env->user->idUtilisateur})
            .toString(),
        QStringLiteral("DeltaSecond"));
    // The next record of this user opens with it, and nothing is stored again.
    env->fx->execLocal("UPDATE utilisateur SET teintier = 'marker' WHERE idUtilisateur = ?",
                       {env->user->idUtilisateur});
    // Only the database row was set to the marker, while the user object still holds
    // "DeltaSecond". Index 3 therefore comes from the object, and the marker surviving shows that
    // opening with a known guide writes nothing.
    auto next = env->openFully(insertRecord());
    QVERIFY(next);
    QCOMPARE(next->teintierIndex, 3);
    QCOMPARE(
        env->fx->scalarLocal("SELECT teintier FROM utilisateur WHERE idUtilisateur = ?", {env->user->idUtilisateur})
            .toString(),
        QStringLiteral("marker"));
}

void TestFicheDisplay::multizoneShadePick()
{
    auto w = env->openFully(insertRecord());
    QVERIFY(w);
    w->ui->butMultizone->click();
    QCOMPARE(w->nbZones, 6);
    const shade_guide& guide = w->analyse->teintiers[0];
    QLabel* l = w->ui->labMultiZoneShadeClicked;

    // View pixel (x, y) is map row 399 - x, column y.
    const int x = 399 - 150, y = 200;
    // The map holds indices into the shades of the guide. View pixel (249, 200) belongs to entry
    // (150, 200), which lies inside the tooth, and the check that follows guards the access to
    // guide.shades.
    const int s = w->carteTeinte.at(150, 200);
    QVERIFY(s < guide.shades.size());
    w->multizoneShadeSelect(x, y);
    QCOMPARE(l->text(), guide.shades[s].name);
    // The background follows from the shade's index in the guide, not from the colour of the
    // photo, and the text colour is derived from that background.
    const QColor c = QColor::fromRgba(shade_guide::echelleCouleur(s));
    const QColor t = ColorTools::getCorrespondingColor(c);
    QCOMPARE(l->styleSheet(), QStringLiteral("background-color: rgb(%1, %2, %3);color: rgb(%4, %5, %6);")
                                  .arg(c.red())
                                  .arg(c.green())
                                  .arg(c.blue())
                                  .arg(t.red())
                                  .arg(t.green())
                                  .arg(t.blue()));
    QCOMPARE(w->getShadeColor(x, y), c);

    // Through the view: a release with the left button at the same place.
    l->clear();
    // The label was cleared just before, so its text can only come from the mouse event. The
    // position is given in viewport pixels, so this relies on the view showing the map unscaled
    // and unscrolled.
    QTest::mouseClick(w->ui->imageCommande->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    QCOMPARE(l->text(), guide.shades[s].name);

    // Outside the contour the label is emptied.
    w->multizoneShadeSelect(2, 2);
    QCOMPARE(l->text(), QString());
    QCOMPARE(l->styleSheet(), QString());

    // Another view button empties it too.
    w->multizoneShadeSelect(x, y);
    w->ui->but1zone->click();
    QCOMPARE(l->text(), QString());
}

void TestFicheDisplay::averagingDial_data()
{
    QTest::addColumn<int>("dial");
    QTest::addColumn<QString>("label");
    // The label shows twice the dial value, so 3 gives 6 and 8 gives 16. At 0 it shows 1, because
    // doubling would give an averaging of nothing.
    QTest::newRow("0") << 0 << "1";
    QTest::newRow("3") << 3 << "6";
    QTest::newRow("8") << 8 << "16";
}

void TestFicheDisplay::averagingDial()
{
    QFETCH(int, dial);
    QFETCH(QString, label);
    auto w = env->openFully(insertRecord());
    QVERIFY(w);
    w->ui->butMultizone->click();
    w->ui->dialAvgMultizone->setValue(dial);
    QCOMPARE(w->ui->labAvgMultizone->text(), label);
    QCOMPARE(w->nbZones, 6);
    // The redrawn map is the multi-zone map at that averaging.
    image reference;
    // This refers to the window's own decoded data instead of decoding again. The photo is copied
    // before ApplyCCM(), and the result goes into a separate shade map, so the window's data is
    // not changed by the comparison.
    DecodedMeasurement& d = w->decoded();
    QImage corrected = d.photo.copy();
    reference.ApplyCCM(&corrected);
    QImage expected(400, 400, QImage::Format_RGB32);
    ShadeMap400 shadeMap;
    reference.carteTeinteDiscretes(shadeMap.grid(), w->analyse->teintiers[0], 6, &d.contour, &corrected, d.maskDent,
                                   d.zoneGencive, &expected, d.rawPlanes.list(), label.toInt(), true, w->vecteurGencive,
                                   d.carteCoef);
    QCOMPARE(w->viewBackground(), expected.mirrored(true, false));
}

void TestFicheDisplay::printingMapsLeaveTheView()
{
    auto w = env->openFully(insertRecord());
    QVERIFY(w);
    w->ui->but9zones->click();
    const QImage nine = w->viewBackground();
    // calculateZonage() returns a picture mirrored like the view but leaves nbZones, the checked
    // button and the shown background alone. The picture must also equal what a click on the same
    // mode shows later.
    const QImage multi = w->calculateZonage(6);
    QCOMPARE(w->nbZones, 5);
    QVERIFY(w->ui->but9zones->isChecked());
    QCOMPARE(w->viewBackground(), nine);
    QCOMPARE(w->calculateZonage(5), nine);
    w->ui->butMultizone->click();
    QCOMPARE(w->viewBackground(), multi);
    QCOMPARE(multi.size(), QSize(400, 400));
}

void TestFicheDisplay::gumDataOnlyForTheNewFormat()
{
    auto oldW = env->openFully(insertRecord(false));
    auto newW = env->openFully(insertRecord(true));
    QVERIFY(oldW && newW);
    for (int k = 0; k < 6; ++k)
        QCOMPARE(oldW->vecteurGencive[k], 0);
    QCOMPARE(std::count(oldW->carteCoef.begin(), oldW->carteCoef.end(), 0), qint64(Analysis::Pixels));
    int nonZero = 0;
    for (int k = 0; k < 6; ++k)
        nonZero += newW->vecteurGencive[k] != 0;
    QCOMPARE(nonZero, 6);
    // The window's own gum operations give what the decoding stored.
    int saved[6];
    // The window's function writes its result over vecteurGencive, so the decoded values are saved
    // first. Otherwise the result would be compared with itself.
    std::copy(newW->vecteurGencive, newW->vecteurGencive + 6, saved);
    newW->calcul_vecteur_gencive(newW->zoneGencive);
    QVERIFY(std::equal(saved, saved + 6, newW->vecteurGencive));
    Map400 out;
    QList<quint16**> b = newW->lambdas.list();
    // Indices 0, 1, 4 and 5 are bands 1, 2, 5 and 6. The result goes into a map of its own, so
    // carteCoef still holds the decoded values for the comparison.
    newW->calcul_Carte_Coef(newW->maskDent, b[0], b[1], b[4], b[5], out);
    QVERIFY(std::equal(out.begin(), out.end(), newW->carteCoef.begin()));
}

void TestFicheDisplay::samplesKeptOnceInTheWindow_data()
{
    QTest::addColumn<bool>("newFormat");
    QTest::newRow("new format") << true;
    QTest::newRow("old format") << false;
}

void TestFicheDisplay::samplesKeptOnceInTheWindow()
{
    QFETCH(bool, newFormat);
    FicheSeed seed;
    const QVariantMap row = CaseFixture::record(seed, recordParams(newFormat));
    // The column is stored compressed, whereas spectralData() returns it uncompressed, so the
    // reference is unpacked once here.
    QByteArray column = qUncompress(row.value("carte_dent").toByteArray());
    QCOMPARE(column.size(), Analysis::PlanesBlobSize);
    auto w = env->openFully(env->insert(row));
    QVERIFY(w);
    // Once decoded, the samples live in the planes only, and the column comes back from them
    // byte for byte (for sending and for the checks of the main window).
    QVERIFY(w->carte_dent.isEmpty());
    QCOMPARE(w->spectralData(), column);
    QVERIFY(w->checkLambdas());
    // Planes a record does not need take no memory until asked for: an older record has no raw
    // planes, a newer one derives its normalised planes from its raw ones.
    QVERIFY(!(newFormat ? w->lambdas : w->lambdasBrutes).allocated());

    // The working planes, when asked for, are those of the decoding; a second decoding of the
    // window starts from the same samples.
    for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 checks the planes left by opening the window, pass 1 those rebuilt by
        // constructData() at the end of pass 0.
        image reference;
        SpectralPlanes expected;
        // The list holds pointers into expected, so the conversion fills that object directly, and
        // expected has to outlive the list. Mask, gum zone and contour are taken from the window.
        QList<quint16**> planes = expected.list();
        reference.convertByteArraytoTabs(&column, planes, w->maskDent, w->zoneGencive, w->contour, newFormat);
        for (int k = 0; k < 6; ++k)
            QVERIFY2(std::equal(expected.band(k).begin(), expected.band(k).end(), w->lambdas.band(k).begin()),
                     qPrintable(QStringLiteral("pass %1, band %2").arg(pass).arg(k + 1)));
        // Decoding again has to work although carte_dent is empty by now, and it must not alter
        // the samples, so the column is compared after each run.
        w->constructData();
        QCOMPARE(w->spectralData(), column);
    }
}

// QTEST_MAIN supplies main(). The moc file has to be included below because the Q_OBJECT class is
// declared in a .cpp file.
QTEST_MAIN(TestFicheDisplay)
#include "tst_fiche_display.moc"
