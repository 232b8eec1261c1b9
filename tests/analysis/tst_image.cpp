// The analysis object: gum-proximity tables, shade-guide loading, loading and decoding of a
// whole record.
#include <QtTest>

#include "colortools.h"
#include "image.h"
#include "measurementbuilder.h"
#include "shadeguidewriter.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <iostream>

namespace {

using Analysis::Size;

// The guides load from beside the program, so those tests run a copy of this executable placed
// in a temporary folder, in one of the child modes below, and read what it prints.
const char *const ChildFlag = "--child";

// Runs in the copied program and never in the test process: main passes it the arguments after
// ChildFlag. The parent compares the printed text in full or filters its lines, so a change to a
// label or separator here must be matched in the expected strings. Returns 0 for a known mode and
// 2 for any other.
int runChild(const QStringList &args)
{
    image img;
    if (args.value(0) == "guides") {
        // Every load prints its folder and its guide names in list order.
        for (const QString &flag : args.mid(1)) {
            // The same img takes one load after another, which lets the tests see that a load
            // replaces the guide list instead of adding to it.
            img.chargementTeintes(flag == "1");
            // Printed relative to the program's folder, because the temporary folder has a
            // different path on each run.
            std::cout << "folder "
                      << qPrintable(QDir(QCoreApplication::applicationDirPath()).relativeFilePath(img.dossierTeintes))
                      << "\nguides";
            for (const shade_guide &g : img.teintiers)
                std::cout << ' ' << qPrintable(g.name);
            std::cout << std::endl;
        }
        return 0;
    }
    if (args.value(0) == "load") {
        MeasurementParams p;
        p.newFormat = args.value(1) == "1";
        p.withCalibrationRecord = args.value(2) == "220";
        // The row index runs one ahead of the band index, so row 0 keeps the value
        // MeasurementParams gave it.
        for (int k = 0; k < 6; ++k)
            p.alpha[k + 1][k] = 2; // doubles every band
        const MeasurementBuilder builder(p);
        ColorTools tools;
        const image::LoadOutcome outcome = img.loadMeasurement(builder.columns(), &tools);
        std::cout << "outcome " << int(outcome) << "\nguides " << img.teintiers.size() << "\nwhite "
                  << tools.white().size();
        // The list is empty when the calibration is refused or no guide is found, so element 0 may
        // only be read behind this check. Each pair prints the value as loaded, then the value
        // after the alpha matrix. For a new guide S1 sums to 7500 and 1000 * 6000 / 7500 = 800;
        // with every band doubled, 2000 * 6000 / 15000 is again 800, so only the raw pair shows
        // the doubling.
        if (!img.teintiers.isEmpty())
            std::cout << "\nraw0 " << img.teintiers[0].loadedShades[0].rawChannels[0] << ' '
                      << img.teintiers[0].shades[0].rawChannels[0] << "\nnormalised0 "
                      << img.teintiers[0].loadedShades[0].channels[0] << ' ' << img.teintiers[0].shades[0].channels[0];
        std::cout << std::endl;
        return 0;
    }
    // A mode name that does not match any branch ends here, and a caller that checks for exit code
    // 0 then fails.
    return 2;
}

// What one child process left behind: its exit code and its two output streams, decoded as UTF-8.
struct ChildRun
{
    // Stays -1 when the child does not start or does not finish in time, so such a run cannot pass
    // for a successful one.
    int exitCode = -1;
    QString out;
    QString err;
};

// A copy of this executable in its own folder, with the given guide folders beside it.
class ChildFolder
{
public:
    // Stops the whole test program if the copy fails. A QVERIFY here would merely leave the
    // constructor, and the test would go on with a folder that has no program in it.
    ChildFolder()
    {
        m_program = m_dir.filePath("child");
        if (!QFile::copy(QCoreApplication::applicationFilePath(), m_program))
            qFatal("cannot copy the test program");
        // QProcess can start the copy only if its owner may execute it.
        QFile::setPermissions(m_program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    // Writes a valid guide with two fixed shades. The file name decides whether and in which order
    // the guide is loaded, while the name argument is what the child prints. A failed QVERIFY
    // leaves this helper only: the failure is recorded, but the calling test runs on.
    void writeGuide(const QString &folder, const QString &file, const QString &name)
    {
        // mkpath also succeeds when the folder exists, so several guides can be written to the
        // same one.
        QDir(m_dir.path()).mkpath(folder);
        QVERIFY(ShadeGuideWriter::writeGuideFile(
            path(folder + "/" + file), name, "Second", QDate(2021, 3, 4),
            {ShadeGuideWriter::shade("S1", {1000, 1100, 1200, 1300, 1400, 1500}, 80, 1, 2),
             ShadeGuideWriter::shade("S2", {900, 1000, 1300, 1400, 1500, 1600}, 75, 2, 3)}));
    }
    // Puts plain text under a guide's file name, so that the loader picks the file up and then
    // fails to read it.
    void writeBroken(const QString &folder, const QString &file)
    {
        QDir(m_dir.path()).mkpath(folder);
        QFile f(path(folder + "/" + file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The destructor of f closes and flushes the file on return, before any child is started
        // to read it.
        f.write("not a shade guide");
    }
    // Starts a new process for each call and blocks until it ends, for at most 60 seconds.
    // QProcess buffers both streams meanwhile, so they can be read after the exit.
    ChildRun run(const QStringList &args) const
    {
        QProcess p;
        p.start(m_program, QStringList{ChildFlag} + args);
        ChildRun r;
        // On a timeout the destructor of p kills the child, and the caller gets the default result
        // with exit code -1.
        if (!p.waitForFinished(60000))
            return r;
        r.exitCode = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private:
    // Deletes the folder with the program and guides in it when the ChildFolder goes out of scope,
    // so paths from path() are valid only during its life.
    QTemporaryDir m_dir;
    QString m_program;
};

// Rows of the proximity tables as measured, band 1 to band 6.
const int measuredRows[][7] = {
    {0, 923, 909, 884, 1001, 1119, 1120},  {1, 925, 911, 887, 1001, 1116, 1117},
    {2, 926, 913, 890, 1001, 1113, 1114},  {5, 931, 919, 898, 1001, 1105, 1106},
    {10, 938, 929, 911, 1001, 1092, 1094}, {15, 944, 938, 922, 1001, 1080, 1083},
    {20, 950, 945, 932, 1001, 1070, 1074}, {25, 956, 952, 941, 1000, 1061, 1065},
    {30, 961, 958, 949, 1000, 1052, 1056}, {35, 965, 964, 956, 1000, 1045, 1049},
    {40, 969, 969, 962, 1000, 1039, 1043}, {45, 973, 973, 967, 1000, 1033, 1037},
    {50, 976, 977, 972, 1000, 1028, 1031}, {60, 982, 983, 980, 1000, 1020, 1023},
    {70, 987, 988, 985, 1000, 1014, 1016}, {80, 991, 992, 989, 1000, 1009, 1011},
    {90, 993, 994, 993, 999, 1006, 1007},  {100, 996, 996, 995, 999, 1004, 1004},
    {110, 997, 998, 997, 999, 1002, 1002}, {120, 998, 999, 998, 999, 1001, 1001},
    {130, 999, 999, 999, 999, 1000, 1000}, {140, 1000, 1000, 999, 999, 1000, 1000},
};

// Measures how well a mask matches the builder's tooth: both counts the pixels in the two of them,
// either the pixels in at least one. Callers test both * 100 >= either * N; with N = 95, 950
// shared pixels out of 1000 just pass. Both out pointers must be valid.
int countVisibleTooth(const MeasurementBuilder &b, const Mask400 &mask, int *both, int *either)
{
    *both = *either = 0;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            // Any non-zero mask value counts as tooth, and each true condition adds 1.
            const bool tooth = b.regionAt(x, y) == MeasurementBuilder::Region::Tooth;
            *both += tooth && mask.at(x, y);
            *either += tooth || mask.at(x, y);
        }
    return *both;
}

} // namespace

// Each test builds its own image, so no test depends on what another one loaded or decoded. A slot
// ending in _data supplies the rows for the test of the same name.
class TestImage : public QObject
{
    Q_OBJECT

private slots:
    void newObject();
    void tablesHoldTheMeasuredRows();
    void tablesMeetTheirShape();
    void guidesLoadInNameOrder();
    void guidesOfTheOldFormat();
    void loadMeasurement_data();
    void loadMeasurement();
    void decodeStoredContour();
    void decodeAutomaticContour();
    void decodeMalformedContour();
    void decodeDamagedPlanes();
    void decodeOldFormat();
    void decodeForTheComparator();
    void defaultGuide_data();
    void defaultGuide();
};

// The decoding tests rely on this empty start: without a guide they expect teintierIndex to be -1.
void TestImage::newObject()
{
    image img;
    QVERIFY(img.teintiers.isEmpty());
    QVERIFY(img.dossierTeintes.isEmpty());
    QVERIFY(img.referenceGencive.isEmpty());
    QVERIFY(img.parent() == nullptr);
}

void TestImage::tablesHoldTheMeasuredRows()
{
    image img;
    const QVector<int> *tables[6] = {&img.tableGencive1, &img.tableGencive2, &img.tableGencive3,
                                     &img.tableGencive4, &img.tableGencive5, &img.tableGencive6};
    // Distances run from 0 to 140 inclusive, hence 141 entries. The size is checked first because
    // at() must not be given an index beyond the end.
    for (const QVector<int> *t : tables)
        QCOMPARE(t->size(), 141);
    for (const auto &row : measuredRows)
        for (int k = 0; k < 6; ++k)
            QVERIFY2(tables[k]->at(row[0]) == row[k + 1],
                     qPrintable(QStringLiteral("band %1, d %2: %3").arg(k + 1).arg(row[0]).arg(tables[k]->at(row[0]))));
}

// Covers the distances between the measured rows, which the previous test leaves unchecked: small
// steps, one direction, and the exact place where each curve levels out.
void TestImage::tablesMeetTheirShape()
{
    image img;
    const QVector<int> *tables[6] = {&img.tableGencive1, &img.tableGencive2, &img.tableGencive3,
                                     &img.tableGencive4, &img.tableGencive5, &img.tableGencive6};
    // +1 rises, -1 falls; the distance at which the final value is first reached.
    const int direction[6] = {1, 1, 1, 0, -1, -1};
    // The -1 of band 4 skips the check below; that band has two steps and gets its own test at the
    // end.
    const int reached[6] = {135, 132, 129, -1, 129, 123};
    for (int k = 0; k < 6; ++k) {
        const QVector<int> &t = *tables[k];
        for (int d = 1; d <= 140; ++d) {
            const int step = t[d] - t[d - 1];
            // The limit is reached in the measured data: band 5 falls from 1119 to 1116 between
            // distances 0 and 1.
            QVERIFY2(std::abs(step) <= 3, qPrintable(QStringLiteral("band %1, d %2").arg(k + 1).arg(d)));
            if (direction[k] > 0)
                QVERIFY(step >= 0);
            if (direction[k] < 0)
                QVERIFY(step <= 0);
        }
        if (reached[k] >= 0) {
            // The equality works both ways: no entry before reached[k] may hold the final value
            // and every entry from there on must. For band 1, t[134] still differs from 1000 and
            // t[135] is 1000.
            for (int d = 0; d <= 140; ++d)
                QVERIFY2((t[d] == t[140]) == (d >= reached[k]),
                         qPrintable(QStringLiteral("band %1, d %2: %3").arg(k + 1).arg(d).arg(t[d])));
        }
    }
    for (int d = 0; d <= 140; ++d)
        QCOMPARE(img.tableGencive4[d], d <= 24 ? 1001 : d <= 87 ? 1000 : 999);
}

// The guides are written out of order and mixed with files that must fail or be passed over, then
// loaded twice by one child.
void TestImage::guidesLoadInNameOrder()
{
    ChildFolder folder;
    folder.writeGuide("shade_data", "bGuide.shade_TOVIK", "Bravo");
    folder.writeGuide("shade_data", "AGuide.shade_TOVIK", "Alpha");
    folder.writeBroken("shade_data", "cGuide.shade_TOVIK");
    // The capital D shows that case is ignored: sorted by character code, DGuide would come before
    // cGuide and the two error lines below would swap.
    folder.writeBroken("shade_data", "DGuide.shade_TOVIK");
    // A readable guide, so its absence from the list can only come from the file name.
    folder.writeGuide("shade_data", "eGuide.shade_TOVIK.bak", "Ignored");
    folder.writeGuide("shade_data_old", "old.shade_TOVIK", "Old");

    const ChildRun r = folder.run({"guides", "1", "1"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("folder shade_data\nguides Alpha Bravo\n").repeated(2));
    // Per load: the start, each failure with the count of failures before it, the total.
    const QStringList lines = r.err.split('\n').filter(QRegularExpression("^(Chargement|Error loading|nb shade)"));
    // The failure count starts at 0 again in the second load, so both loads give the same four
    // lines.
    const QStringList oneLoad = {"Chargement teintes", "Error loading shade guide : cGuide.shade_TOVIK 0",
                                 "Error loading shade guide : DGuide.shade_TOVIK 1", "nb shade guides loaded = 2"};
    QCOMPARE(lines, oneLoad + oneLoad);
}

void TestImage::guidesOfTheOldFormat()
{
    ChildFolder folder;
    folder.writeGuide("shade_data", "new.shade_TOVIK", "New");
    folder.writeGuide("shade_data_old", "old.shade_TOVIK", "Old");
    // Two loads in one child, new format first and then old, each from its own folder.
    ChildRun r = folder.run({"guides", "1", "0"});
    QCOMPARE(r.exitCode, 0);
    // The second load replaces the first.
    QCOMPARE(r.out, QStringLiteral("folder shade_data\nguides New\nfolder shade_data_old\nguides Old\n"));

    // Nothing is written beside this program. The load still reports the folder it looked in and
    // ends with an empty list and a total of 0.
    ChildFolder bare;
    r = bare.run({"guides", "0"});
    QCOMPARE(r.out, QStringLiteral("folder shade_data_old\nguides\n"));
    QVERIFY(r.err.contains("nb shade guides loaded = 0"));
}

void TestImage::loadMeasurement_data()
{
    QTest::addColumn<QString>("newFormat");
    // Kept as text because it goes straight onto the child's command line. The child tests for
    // "220" alone; "168" simply stands for a record without calibration.
    QTest::addColumn<QString>("columnLength");
    QTest::addColumn<bool>("guides");
    QTest::addColumn<QString>("expected");
    // Outcomes: 0 loaded, 1 calibration refused, 2 no guide. The alpha matrix doubles the raw
    // channels of new guides and the channels of old ones.
    QTest::newRow("new format") << "1"
                                << "220" << true
                                << "outcome 0\nguides 1\nwhite 6\nraw0 1000 2000\nnormalised0 800 800\n";
    // A guide does lie in the folder here, yet the refused calibration leaves the guide list empty
    // as well.
    QTest::newRow("new format without calibration") << "1"
                                                    << "168" << true << "outcome 1\nguides 0\nwhite 0\n";
    QTest::newRow("old format, alpha matrix alone")
        << "0"
        << "168" << true << "outcome 0\nguides 1\nwhite 0\nraw0 0 0\nnormalised0 1000 2000\n";
    // Gives the same result as the row above: a calibration record in an old measurement leaves
    // white() empty.
    QTest::newRow("old format, calibration cleared")
        << "0"
        << "220" << true << "outcome 0\nguides 1\nwhite 0\nraw0 0 0\nnormalised0 1000 2000\n";
    // The six white values are there although the load ends without a guide.
    QTest::newRow("no guide") << "1"
                              << "220" << false << "outcome 2\nguides 0\nwhite 6\n";
}

void TestImage::loadMeasurement()
{
    QFETCH(QString, newFormat);
    QFETCH(QString, columnLength);
    QFETCH(bool, guides);
    QFETCH(QString, expected);
    ChildFolder folder;
    // The same guide goes into both folders, so a row's result depends on the format and not on
    // which folder happens to be filled.
    if (guides) {
        folder.writeGuide("shade_data", "g.shade_TOVIK", "G");
        folder.writeGuide("shade_data_old", "g.shade_TOVIK", "G");
    }
    const ChildRun r = folder.run({"load", newFormat, columnLength});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, expected);
}

// Decodes the builder's default record and compares each part of the result with what the builder
// put in.
void TestImage::decodeStoredContour()
{
    const MeasurementBuilder builder;
    image img;
    auto d = std::make_unique<DecodedMeasurement>();
    img.decodeMeasurement(builder.columns(), d.get());

    QVERIFY(d->newFormat);
    QVERIFY(d->planesComplete);
    QVERIFY(d->contourFromRecord);
    const resultSnake stored = builder.contour();
    // Compares every byte of the structure, not just the points in use.
    QCOMPARE(std::memcmp(&d->contour, &stored, sizeof stored), 0);
    int both, either;
    countVisibleTooth(builder, d->maskDent, &both, &either);
    // The mask is filled from a contour line while the builder classifies single pixels, so a
    // small difference along the edge is accepted.
    QVERIFY2(both * 100 >= either * 95, qPrintable(QStringLiteral("%1 / %2").arg(both).arg(either)));
    QCOMPARE(d->photo.pixel(200, 200), builder.params().toothColour);
    // In this mask 0 marks the gum, here at (350, 200), and 255 the rest, such as the tooth at
    // (200, 200).
    QCOMPARE(d->zoneGencive.at(350, 200), quint8(0));
    QCOMPARE(d->zoneGencive.at(200, 200), quint8(255));
    QCOMPARE(d->zoneDetourage.at(10, 10), quint8(0)); // dark background

    // Raw planes as stored, working planes normalised to a band sum of 6000.
    for (int k = 0; k < 6; ++k)
        QCOMPARE(d->rawPlanes.band(k).at(200, 200), builder.band(200, 200, k));
    int sum = 0;
    for (int k = 0; k < 6; ++k)
        sum += d->planes.band(k).at(200, 200);
    // Cutting six bands to whole numbers loses less than 6 in total, which the lower bound allows
    // for; a sum above 6000 would mean that bands were rounded up.
    QVERIFY2(sum > 5990 && sum <= 6000, qPrintable(QString::number(sum)));
    // Decoding also writes to the image object itself: this list was empty before the call.
    QCOMPARE(img.referenceGencive.size(), 6);

    // Translucency with the contour in black; zonings; the gum data of a new record.
    QCOMPARE(d->translucency.size(), QSize(Size, Size));
    for (int i = 0; i < d->contour.nbPixels; ++i)
        QCOMPARE(d->translucency.pixel(d->contour.points[i].x, d->contour.points[i].y), 0xFF000000u);
    QCOMPARE(d->zonagesValides.size(), 4);
    QVERIFY(!d->echelleTranslu.isNull());
    QCOMPARE(d->teintierIndex, -1); // no guide loaded
    QVERIFY(d->echelleTeinte.isNull());
    QVERIFY(d->vecteurGencive[4] > d->vecteurGencive[0]); // gum is red
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            if (!d->maskDent.at(x, y)) {
                QCOMPARE(d->carteCoef.at(x, y), 0);
            }
        }
    // The raw planes' coefficients are left to the window's tools.
    QVERIFY(!d->carteCoefRaw);
    // The display picture is the colour-corrected camera picture.
    QImage corrected = d->photo.copy();
    // ApplyCCM changes the picture it is given, so it works on a copy and d->photo stays as
    // decoded.
    img.ApplyCCM(&corrected);
    QCOMPARE(d->displayPicture, corrected);
}

// Without a stored contour the decoder has to find the tooth by itself, so the required overlap is
// 85 per cent here instead of 95.
void TestImage::decodeAutomaticContour()
{
    MeasurementParams p;
    p.storeContour = false;
    const MeasurementBuilder builder(p);
    image img;
    auto d = std::make_unique<DecodedMeasurement>();
    img.decodeMeasurement(builder.columns(), d.get());
    QVERIFY(!d->contourFromRecord);
    // A contour of 100 pixels is treated as none, so 101 is the smallest usable count.
    QVERIFY2(d->contour.nbPixels >= 101, qPrintable(QString::number(d->contour.nbPixels)));
    int both, either;
    countVisibleTooth(builder, d->maskDent, &both, &either);
    QVERIFY2(both * 100 >= either * 85, qPrintable(QStringLiteral("%1 / %2").arg(both).arg(either)));
}

// An unusable stored contour is reduced to zero pixels, and what depends on it comes out empty
// instead of stopping the decoding.
void TestImage::decodeMalformedContour()
{
    MeasurementColumns columns = MeasurementBuilder().columns();
    // The byte acts as the high half of the pixel count: 9 * 256 = 2304, plus the low byte.
    columns.typeContour[6] = char(0x09); // 2,300-odd pixels
    image img;
    auto d = std::make_unique<DecodedMeasurement>();
    img.decodeMeasurement(columns, d.get());
    // The flag stays true, so the decoder does not fall back to the automatic contour when the
    // stored one is bad.
    QVERIFY(d->contourFromRecord);
    QCOMPARE(int(d->contour.nbPixels), 0);
    QVERIFY(std::all_of(d->maskDent.begin(), d->maskDent.end(), [](quint8 v) { return v == 0; }));
    QVERIFY(d->zonagesValides.isEmpty());
    QCOMPARE(d->vecteurGencive[0], 0);
    QCOMPARE(d->translucency.size().isEmpty(), false);

    // A stored contour of 100 pixels is no contour either.
    resultSnake shortContour = MeasurementBuilder().contour();
    shortContour.nbPixels = 100;
    columns.typeContour = MeasurementBuilder::encodeContour(shortContour);
    img.decodeMeasurement(columns, d.get());
    QCOMPARE(int(d->contour.nbPixels), 0);
    QCOMPARE(d->maskDent.at(200, 200), quint8(0));
}

void TestImage::decodeDamagedPlanes()
{
    const MeasurementBuilder builder;
    MeasurementColumns columns = builder.columns();
    // The planes of a record cut short on the device: fewer bytes than a plane set, so they are
    // not inflated; the record still decodes, on zero planes.
    columns.carteDent = qCompress(builder.planesBlob().left(1000000), 9);
    columns.photoDent = QByteArray("junk");
    image img;
    auto d = std::make_unique<DecodedMeasurement>();
    img.decodeMeasurement(columns, d.get());
    QVERIFY(!d->planesComplete);
    QCOMPARE(d->rawPlanes.band(0).at(10, 10), quint16(0));
    // Normalising a pixel whose bands sum to 0 has to give 0 again.
    QCOMPARE(d->planes.band(5).at(200, 200), quint16(0));
    QCOMPARE(d->photo.pixel(200, 200), qRgb(0, 0, 0));
    // The contour has its own column and survives damage to the planes and the photo.
    QVERIFY(d->contourFromRecord);
}

// An old record keeps its bands exactly as stored, and the gum data stays at 0, but the four
// zonings are still made.
void TestImage::decodeOldFormat()
{
    MeasurementParams p;
    p.newFormat = false;
    p.withCalibrationRecord = false;
    const MeasurementBuilder builder(p);
    image img;
    auto d = std::make_unique<DecodedMeasurement>();
    img.decodeMeasurement(builder.columns(), d.get());
    QVERIFY(!d->newFormat);
    for (int k = 0; k < 6; ++k) {
        QCOMPARE(d->planes.band(k).at(200, 200), builder.band(200, 200, k)); // not normalised
        QCOMPARE(d->rawPlanes.band(k).at(200, 200), quint16(0));             // not filled
        QCOMPARE(d->vecteurGencive[k], 0);
    }
    QCOMPARE(d->zonagesValides.size(), 4);
}

// The comparator gets a picture mirrored left to right and the coefficient map of the raw planes,
// while translucency and zonings are left out.
void TestImage::decodeForTheComparator()
{
    const MeasurementBuilder builder;
    image img;
    auto d = std::make_unique<DecodedMeasurement>();
    img.decodeMeasurement(builder.columns(), d.get(), image::DecodeMode::Comparator);
    QImage expected = d->photo.mirrored(true, false);
    img.ApplyCCM(&expected);
    QCOMPARE(d->displayPicture, expected);
    QVERIFY(d->translucency.isNull());
    QVERIFY(d->zonagesValides.isEmpty());
    QVERIFY(d->vecteurGencive[4] > 0);
    // Both coefficient maps, zero off the tooth.
    QVERIFY(d->carteCoefRaw);
    // Needed because a map that is zero everywhere would pass the checks off the tooth.
    bool coefficientOnTooth = false;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            if (!d->maskDent.at(x, y)) {
                QCOMPARE(d->carteCoef.at(x, y), 0);
                QCOMPARE(d->carteCoefRaw->at(x, y), 0);
            } else if (d->carteCoefRaw->at(x, y) != 0) {
                coefficientOnTooth = true;
            }
        }
    QVERIFY(coefficientOnTooth);
    int sum = 0;
    for (int k = 0; k < 6; ++k)
        sum += d->planes.band(k).at(200, 200);
    QVERIFY(sum > 5990 && sum <= 6000);
}

void TestImage::defaultGuide_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("replaced");
    // The guide list is Alpha, Bravo, Alpha, and a key is the guide's name followed by "Second".
    // This key therefore finds index 1, while "AlphaSecond" fits 0 and 2 and must give 0.
    QTest::newRow("second guide") << "BravoSecond" << 1 << false;
    QTest::newRow("first of two with the key") << "AlphaSecond" << 0 << false;
    // Keys are compared exactly. One that matches no guide falls back to index 0 and sets
    // defaultGuideReplaced.
    QTest::newRow("case differs") << "bravoSecond" << 0 << true;
    QTest::newRow("name alone") << "Bravo" << 0 << true;
    QTest::newRow("no default") << "" << 0 << true;
}

void TestImage::defaultGuide()
{
    QFETCH(QString, key);
    QFETCH(int, index);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    image img;
    for (const QString &name : {QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Alpha")}) {
        // The list size at that moment keeps the file names apart: Alpha0, Bravo1, Alpha2. Without
        // it the second Alpha would use the first one's path.
        const QString path = dir.filePath(name + QString::number(img.teintiers.size()));
        QVERIFY(ShadeGuideWriter::writeGuideFile(
            path, name, "Second", QDate(2021, 3, 4),
            {ShadeGuideWriter::shade("S1", {1000, 1100, 1200, 1300, 1400, 1500}, 80, 1, 2)}));
        shade_guide g;
        QVERIFY(g.loadShadeGuide(path, true) >= 1);
        img.teintiers.append(g);
    }
    auto d = std::make_unique<DecodedMeasurement>();
    img.decodeMeasurement(MeasurementBuilder().columns(), d.get(), image::DecodeMode::CaseWindow, key);
    QCOMPARE(d->teintierIndex, index);
    QCOMPARE(d->defaultGuideReplaced, replaced);
    // The key reported is that of the guide in use, so after a replacement it differs from the key
    // passed in.
    QCOMPARE(d->defaultGuideKey, img.teintiers[index].name + "Second");
    QCOMPARE(d->echelleTeinte, img.generationEchelleTeinte(img.teintiers[index]));
}

int main(int argc, char **argv)
{
    // Must come before QTest::qExec, which would reject the flag as an unknown option, and before
    // the GUI application, which a child does not need.
    if (argc > 1 && qstrcmp(argv[1], ChildFlag) == 0) {
        // The child still needs an application object, because applicationDirPath() depends on
        // one.
        QCoreApplication app(argc, argv);
        // Drops the program name and the flag, so the mode is argument 0 in runChild.
        return runChild(app.arguments().mid(2));
    }
    QGuiApplication app(argc, argv); // the legends draw text
    TestImage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_image.moc"
