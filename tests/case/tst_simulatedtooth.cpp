// The simulated device's teeth in the case window, against the demonstration guide the build
// installs beside the program: the tooth is found, its colours read back through the record's
// calibration, the nine-zone map names several shades, and two acquisitions of one patient
// differ by a few delta E.

#include "builtguides.h"
#include "casefixture.h"
#include "demoshades.h"
#include "fiche_form.h"
#include "image.h"
#include "simrecord.h"

#include <QMenu>
#include <QSet>

using CaseFixture::Env;

namespace {

// The record columns as the device links store them.
QVariantMap recordOf(const SimRecord& r)
{
    FicheSeed seed;
    seed.nom = r.patient;
    seed.prenom.clear();
    QVariantMap row = seed.localRow();
    row.insert(QStringLiteral("carte_dent"), qCompress(r.interleavedBands(), 9));
    row.insert(QStringLiteral("photo_dent"), qCompress(r.unpackedPlane(0), 9));
    row.insert(QStringLiteral("matrice_calibration"), r.newFormat ? r.alpha + r.calibration : r.alpha);
    row.insert(QStringLiteral("typeContour"), QByteArray());
    row.insert(QStringLiteral("isIntensityLambdas"), r.newFormat ? 1 : 0);
    return row;
}

// Mean L*a*b* over a block of the tooth, through the window's conversion of the record.
void meanLab(fiche* w, int x0, int y0, int size, float lab[3])
{
    QVector<int> sums(6, 0);
    for (int x = x0; x < x0 + size; ++x)
        for (int y = y0; y < y0 + size; ++y)
            for (int k = 0; k < 6; ++k)
                sums[k] += w->lambdasBrutes.list().at(k)[x][y];
    for (int k = 0; k < 6; ++k)
        sums[k] /= size * size;
    w->colorTools.spectrumToLab(sums, lab[0], lab[1], lab[2]);
}

} // namespace

class TestSimulatedTooth : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void nineZonesNameSeveralShades_data();
    void nineZonesNameSeveralShades();
    void twoAcquisitionsOfOnePatient();

private:
    std::unique_ptr<fiche> openRecord(const SimRecord& r);
    std::unique_ptr<Env> env;
};

void TestSimulatedTooth::initTestCase()
{
    env = std::make_unique<Env>();
    QVERIFY2(env->ok(), qPrintable(env->error()));
    QVERIFY(installBuiltGuides());
}

void TestSimulatedTooth::init()
{
    env->reset();
}

void TestSimulatedTooth::cleanupTestCase()
{
    env.reset();
}

std::unique_ptr<fiche> TestSimulatedTooth::openRecord(const SimRecord& r)
{
    const uint id = env->insert(recordOf(r));
    return id ? env->openFully(id) : nullptr;
}

void TestSimulatedTooth::nineZonesNameSeveralShades_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("newFormat");
    for (int i = 0; i < 6; ++i)
        QTest::addRow("%d, new format", i) << i << true;
    QTest::newRow("0, old format") << 0 << false;
}

void TestSimulatedTooth::nineZonesNameSeveralShades()
{
    QFETCH(int, index);
    QFETCH(bool, newFormat);
    const SimRecord r = SimRecord::demo(index, newFormat);
    auto w = openRecord(r);
    QVERIFY(w);
    QVERIFY2(w->contour->nbPixels > 100, "no tooth contour found");
    // The contour found runs from the gum (low columns) to the incisal edge.
    int first = 400, last = -1;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 400; ++y)
            if (w->maskDent.at(x, y) == 255) {
                first = qMin(first, y);
                last = qMax(last, y);
            }
    QVERIFY2(first < 130 && last > 330, qPrintable(QStringLiteral("tooth columns %1 to %2").arg(first).arg(last)));
    QCOMPARE(w->analyse->teintiers.size(), 1);
    QCOMPARE(w->analyse->teintiers[0].name, DemoShades::guideName());

    // The demonstration guide from its menu, then the nine zones, as a user picks them.
    QMenu* menu = w->ui->tbSelectTeintier->menu();
    QVERIFY(menu && menu->actions().size() == 1);
    QCOMPARE(menu->actions().first()->text(), DemoShades::guideName());
    menu->actions().first()->trigger();
    w->ui->but9zones->click();
    QCOMPARE(int(w->nbZones), 5);

    const shade_guide& guide = w->analyse->teintiers[0];
    QList<image::ZoneLabel> labels;
    QVERIFY(w->analyse->discreteZoneLabels(w->carteTeinte.grid(), guide, 5, w->contour, w->maskDent, w->zoneGencive,
                                           newFormat ? w->lambdasBrutes.list() : w->lambdas.list(), newFormat,
                                           w->vecteurGencive, w->carteCoef, &labels));
    QCOMPARE(labels.size(), 9);
    QStringList names;
    for (const image::ZoneLabel& l : labels)
        names << guide.shades.at(l.shade).name;
    qInfo().noquote() << r.patient << (newFormat ? "new" : "old") << "format, nine zones:" << names.join(' ');
    const QSet<QString> distinct(names.begin(), names.end());
    QVERIFY2(distinct.size() >= 3, qPrintable(names.join(' ')));
}

void TestSimulatedTooth::twoAcquisitionsOfOnePatient()
{
    const SimRecord first = SimRecord::demo(0), second = SimRecord::demo(1);
    QCOMPARE(second.patient, first.patient);
    QVERIFY(SimRecord::demo(2).patient != first.patient);
    auto a = openRecord(first);
    auto b = openRecord(second);
    QVERIFY(a && b);
    // The middle of the tooth reads back the colour the simulator drew there.
    SimRecord::Look look{{72.5f, 3.5f, 24.5f}, {78.0f, 1.5f, 18.0f}, {81.5f, -0.5f, 11.0f}};
    double drawn[3];
    SimRecord::shadeAlong(look, 0.5, drawn);
    const int middle = 399 - int(58 + 0.5 * (300 - 58)) - 10; // the column halfway along the tooth
    float labA[3], labB[3];
    meanLab(a.get(), 190, middle, 20, labA);
    meanLab(b.get(), 190, middle, 20, labB);
    const float fromDrawn =
        a->colorTools.deltaE(labA[0], labA[1], labA[2], float(drawn[0]), float(drawn[1]), float(drawn[2]));
    QVERIFY2(fromDrawn < 1.0f, qPrintable(QStringLiteral("L*a*b* %1 %2 %3").arg(labA[0]).arg(labA[1]).arg(labA[2])));
    const float apart = a->colorTools.deltaE(labA[0], labA[1], labA[2], labB[0], labB[1], labB[2]);
    QVERIFY2(apart > 1.5f && apart < 4.0f, qPrintable(QString::number(double(apart))));
}

QTEST_MAIN(TestSimulatedTooth)
#include "tst_simulatedtooth.moc"
