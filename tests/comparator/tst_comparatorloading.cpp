/*
 * Checks that a comparator record is filled correctly from a database row or from an exported
 * file, and that malformed input is refused. The tests build a synthetic case with
 * MeasurementBuilder, store it in the fiche table, load it through SQL_tools into a Record, and
 * compare the result with what the builder produced. Import tests add a detour: the row is
 * exported to a file and deleted, so the data can come back only from that file. The database
 * fixture and the shade guides last for the whole run, while the SQL_tools object and the dialog
 * are rebuilt around each data row. A Record must be gone before the dialog that prepared it.
 */
#include "comparatorfixture.h"

#include <comparatordialog.h>
#include <image.h>
#include <sql_tools.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

// Filling comparator records from local cases and from record export files, over the
// program's own database server.
class TestComparatorLoading : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds these four by name: the TestCase pair runs once, while init and cleanup run
    // around every data row, so no row sees the cases of another.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row and reads its columns with QFETCH.
    void localCase_data();
    void localCase();
    void displayPictureMirrored();
    void planesAndGuides();
    void contourLength_data();
    void contourLength();
    void refused_data();
    void refused();
    void importFile_data();
    void importFile();
    void importRefused_data();
    void importRefused();

private:
    uint insert(const QVariantMap& row);
    // Exports the case as its owner would and removes it again; the file's path.
    QString exportCase(const QVariantMap& row, const QString& fileName);
    int rowCount() { return fx->scalarLocal("SELECT COUNT(*) FROM fiche").toInt(); }
    // Hidden files are listed too, so a leftover with a leading dot also makes cleanup() fail.
    QStringList exchangeFiles() const
    {
        return QDir(exchange).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Members are destroyed in reverse order, so the dialog goes before the SQL_tools object it
    // was given by raw pointer, and that goes before the fixture. Keep this order.
    std::unique_ptr<DbFixture> fx;
    std::unique_ptr<SQL_tools> sql;
    std::unique_ptr<ComparatorDialog> dlg;
    std::unique_ptr<image> guidesOwner;
    QString exchange;
    QTemporaryDir files;
};

// A record prepared by the window, released by it at the end of the test function.
struct Record
{
    explicit Record(ComparatorDialog* dlg) : dlg(dlg) { dlg->initFile(file); }
    // Runs on early returns as well: a failing QVERIFY or QCOMPARE leaves the test function, and
    // the record is still released while the dialog exists.
    ~Record() { dlg->deinitFile(file); }
    ComparatorDialog* dlg;
    FileInfoStruct file;
    Tovik_Globals::FileData& data() { return file.data; }
};

void TestComparatorLoading::initTestCase()
{
    fx = std::make_unique<DbFixture>();
    QVERIFY2(fx->ok(), qPrintable(fx->error()));
    // The guide files have to be written before chargementTeintes() loads them; the count of three
    // below confirms that they were picked up.
    QVERIFY(ComparatorFixture::writeGuides(ComparatorFixture::defaultGuides()));
    guidesOwner = std::make_unique<image>();
    guidesOwner->chargementTeintes(true);
    QCOMPARE(guidesOwner->teintiers.size(), 3);
    QVERIFY(files.isValid());
}

void TestComparatorLoading::init()
{
    fx->clearLocal({"fiche"});
    sql = std::make_unique<SQL_tools>();
    sql->updateVersion(1.201f);
    exchange = sql->exchangeFolder();
    QVERIFY(!exchange.isEmpty());
    dlg = std::make_unique<ComparatorDialog>(nullptr, sql.get(), QList<uint>());
    // The unique_ptr owns the dialog. If closing it also deleted it, cleanup() would delete it a
    // second time.
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
}

void TestComparatorLoading::cleanup()
{
    // The dialog holds a raw pointer to sql, so it goes first. The folder check comes next, and
    // when it fails it returns before sql is released; the next init() or cleanupTestCase() then
    // does that.
    dlg.reset();
    QCOMPARE(exchangeFiles(), QStringList());
    sql.reset();
}

void TestComparatorLoading::cleanupTestCase()
{
    sql.reset();
    fx.reset();
}

// Returns the new row's id, or 0 after logging the database error, so callers can test the result
// directly.
uint TestComparatorLoading::insert(const QVariantMap& row)
{
    const uint id = fx->insertLocal("fiche", row);
    if (!id)
        qWarning() << "insert failed:" << fx->lastError();
    return id;
}

QString TestComparatorLoading::exportCase(const QVariantMap& row, const QString& fileName)
{
    const uint id = insert(row);
    if (!id)
        return QString();
    // Each id gets its own folder because the exporter picks the file name. The name is then found
    // by listing the folder, which works only if exactly one file is there.
    const QString folder = files.path() + "/export-" + QString::number(id);
    if (!sql->saveficheUser(folder, row.value("idUser").toUInt(), id, 0, "Patient"))
        return QString();
    // With the row gone, a later import cannot succeed by finding the original case in the table.
    fx->execLocal("DELETE FROM fiche WHERE idFiche = ?", {id});
    const QStringList written = QDir(folder).entryList(QDir::Files);
    if (written.size() != 1)
        return QString();
    const QString target = files.path() + "/" + fileName;
    // QFile::rename() does not overwrite, so a file left by an earlier row under the same name
    // would make the move fail.
    QFile::remove(target);
    if (!QFile::rename(folder + "/" + written.first(), target))
        return QString();
    return target;
}

// ---- Local cases ------------------------------------------------------------------------

void TestComparatorLoading::localCase_data()
{
    QTest::addColumn<uint>("idDent");
    QTest::addColumn<uint>("dent");
    QTest::addColumn<bool>("storedContour");
    // The expected tooth is the last two digits of idDent: 1121 gives 21 and 1148 gives 48, while
    // 0 stays 0.
    QTest::newRow("production 11, reference 21") << 1121u << 21u << true;
    QTest::newRow("no tooth") << 0u << 0u << true;
    QTest::newRow("reference 48, automatic contour") << 1148u << 48u << false;
}

void TestComparatorLoading::localCase()
{
    QFETCH(uint, idDent);
    QFETCH(uint, dent);
    QFETCH(bool, storedContour);
    MeasurementParams p;
    p.storeContour = storedContour;
    FicheSeed card;
    card.id_dent = idDent;
    // The apostrophe and the accented letter below show whether names pass through the database
    // without quoting or encoding damage.
    card.nom = QStringLiteral("O'Neill");
    card.prenom = QStringLiteral("Zoë");
    // Ten past eleven at night in UTC is already 6 November one hour further east, so a stray time
    // zone conversion would show up as a wrong date.
    card.date_creation = QDateTime(QDate(2023, 11, 5), QTime(23, 10), Qt::UTC);
    const uint id = insert(ComparatorFixture::caseRow(MeasurementBuilder(p), card));
    QVERIFY(id);

    Record r(dlg.get());
    QVERIFY(sql->loadFileDataComparator(id, r.data(), guidesOwner->teintiers));
    QCOMPARE(r.data().idFiche, quint32(id));
    QCOMPARE(r.data().dent, quint32(dent));
    QCOMPARE(r.data().nom, card.nom);
    QCOMPARE(r.data().prenom, card.prenom);
    QCOMPARE(r.data().date_creation, QDate(2023, 11, 5));
    QCOMPARE(r.data().photo.size(), QSize(400, 400));
    QCOMPARE(r.data().matrice_alpha.size(), 168);
    QCOMPARE(r.data().calibration.size(), 52);
    // The loader splits one stored block in two, alpha matrix first: 168 + 52 = 220. Joining the
    // parts must give the block back unchanged.
    QCOMPARE(r.data().matrice_alpha + r.data().calibration, MeasurementBuilder(p).matriceCalibration());
    QCOMPARE(rowCount(), 1); // the case stays
}

void TestComparatorLoading::displayPictureMirrored()
{
    // A bright tooth in the low data rows only: on the display picture it sits on the right.
    MeasurementParams p;
    // Without gum, the tooth is the one bright area. On row 200 it spans data columns 40 to 160,
    // which the mirror x -> 399 - x moves to display columns 239 to 359.
    p.gumSide = MeasurementParams::GumSide::None;
    p.centreX = 100;
    p.radiusX = 60;
    p.centreY = 200;
    p.radiusY = 60;
    const uint id = insert(ComparatorFixture::caseRow(MeasurementBuilder(p)));
    Record r(dlg.get());
    QVERIFY(sql->loadFileDataComparator(id, r.data(), guidesOwner->teintiers));
    const QImage& photo = r.data().photo;
    QVERIFY(qGray(photo.pixel(399 - 100, 200)) > 150);
    // Display column 100 shows data column 299, which is background. Without the mirror this pixel
    // would be inside the tooth and bright.
    QVERIFY(qGray(photo.pixel(100, 200)) < 60);
    // The same data row seen from both sides of the mirror.
    QVERIFY(qGray(photo.pixel(399 - 20, 200)) < 60);
    // Columns 20 and 150 lie on either side of the tooth's edge at 160 or 40: 20 is outside and
    // dark, 150 is just inside and bright.
    QVERIFY(qGray(photo.pixel(399 - 150, 200)) > 150);
}

void TestComparatorLoading::planesAndGuides()
{
    MeasurementParams p;
    p.noise = 20;
    // An alpha matrix that changes the guides: offsets and a scaled mix.
    for (int k = 0; k < 6; ++k) {
        p.alpha[0][k] = 10.0f * k;
        p.alpha[k + 1][k] = 1.5f;
    }
    const MeasurementBuilder m(p);
    const uint id = insert(ComparatorFixture::caseRow(m));
    Record r(dlg.get());
    QVERIFY(sql->loadFileDataComparator(id, r.data(), guidesOwner->teintiers));

    // Raw planes hold the stored samples; the normalised ones sum to 6000 (less truncation).
    for (const QPoint& px : {QPoint(0, 0), QPoint(200, 200), QPoint(399, 17), QPoint(123, 399)}) {
        int sum = 0;
        for (int k = 0; k < 6; ++k) {
            // Planes are indexed by band, then x, then y. Off-diagonal points such as (399, 17)
            // and (123, 399) help to expose swapped axes.
            QCOMPARE(r.data().lambdas[k][px.x()][px.y()], m.band(px.x(), px.y(), k));
            sum += r.data().lambdasN[k][px.x()][px.y()];
        }
        // Six truncated shares lose less than 1 each, so exact scaling gives at least 5995; the
        // limit of 5990 leaves a little slack.
        QVERIFY2(sum > 5990 && sum <= 6000, qPrintable(QString::number(sum)));
    }
    // The gum lies along the high data rows: the gum vector is the normalised gum spectrum.
    qint64 gumSum = 0;
    // The total must be complete before the next loop, which divides each band by it. The
    // tolerance of 15 there leaves room for the noise added to the samples.
    for (int k = 0; k < 6; ++k)
        gumSum += p.gumSpectrum[std::size_t(k)];
    for (int k = 0; k < 6; ++k)
        QVERIFY(std::abs(r.data().vecteurGencive[k] - int(p.gumSpectrum[std::size_t(k)] * 6000 / gumSum)) < 15);

    // The record's guides carry its alpha matrix; the window's list is left as it was.
    QCOMPARE(r.data().analyse->teintiers.size(), guidesOwner->teintiers.size());
    // The expected values come from applying the same matrix to a separate guide object, so the
    // test follows enableAlphaOnShadeGuide() rather than repeating its arithmetic.
    shade_guide expected = guidesOwner->teintiers[0];
    expected.enableAlphaOnShadeGuide(p.alpha, true);
    const shade_guide& got = r.data().analyse->teintiers[0];
    for (int s = 0; s < expected.shades.size(); ++s)
        for (int k = 0; k < 6; ++k) {
            QCOMPARE(got.shades[s].channels[k], expected.shades[s].channels[k]);
            QCOMPARE(got.shades[s].rawChannels[k], expected.shades[s].rawChannels[k]);
        }
    // Equal bytes would mean that the matrix was not applied, or that loading wrote it into the
    // shared list as well.
    QVERIFY(std::memcmp(guidesOwner->teintiers[0].shades[0].rawChannels, got.shades[0].rawChannels,
                        sizeof got.shades[0].rawChannels)
            != 0);
}

void TestComparatorLoading::contourLength_data()
{
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("toothMask");
    QTest::newRow("100 pixels: no contour") << 100 << false;
    QTest::newRow("101 pixels: a tooth") << 101 << true;
}

void TestComparatorLoading::contourLength()
{
    // A square ring inside the tooth; the gum coefficient map is non-zero only on the tooth mask.
    QFETCH(int, pixels);
    QFETCH(bool, toothMask);
    resultSnake ring;
    // Clears the points beyond nbPixels, so the encoded contour does not depend on stack contents.
    std::memset(&ring, 0, sizeof ring);
    int n = 0;
    const int x0 = 160, y0 = 170;
    // Each side stops one pixel short of the next corner, so four sides of 25 give exactly 100
    // distinct points, from (160, 170) round to (160, 171).
    for (int i = 0; i < 25; ++i)
        ring.points[n++] = {quint16(x0 + i), quint16(y0)};
    for (int i = 0; i < 25; ++i)
        ring.points[n++] = {quint16(x0 + 25), quint16(y0 + i)};
    for (int i = 0; i < 25; ++i)
        ring.points[n++] = {quint16(x0 + 25 - i), quint16(y0 + 25)};
    for (int i = 0; i < 25; ++i)
        ring.points[n++] = {quint16(x0), quint16(y0 + 25 - i)};
    // Point 101 repeats the last one, (160, 171). The outline is therefore the same in both rows
    // and only the pixel count differs.
    if (pixels == 101)
        ring.points[n++] = {quint16(x0), quint16(y0 + 1)};
    ring.nbPixels = quint16(n);
    QCOMPARE(n, pixels);

    QVariantMap row = ComparatorFixture::caseRow(MeasurementBuilder());
    row["typeContour"] = MeasurementBuilder::encodeContour(ring);
    const uint id = insert(row);
    Record r(dlg.get());
    QVERIFY(sql->loadFileDataComparator(id, r.data(), guidesOwner->teintiers));
    bool nonZero = false;
    for (int x = 0; x < 400 && !nonZero; ++x)
        for (int y = 0; y < 400 && !nonZero; ++y)
            nonZero = r.data().carteCoefN[x][y] != 0 || r.data().carteCoef[x][y] != 0;
    QCOMPARE(nonZero, toothMask);
    // (172, 182) is near the middle of the ring, so the mask has to cover the inside and not just
    // the outline.
    if (toothMask)
        QVERIFY(r.data().carteCoefN[x0 + 12][y0 + 12] > 0);
}

void TestComparatorLoading::refused_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("exists");
    const QByteArray planes = MeasurementBuilder().planesBlob();
    const QByteArray photo = MeasurementBuilder().photoBlob();
    QTest::newRow("old format") << "isIntensityLambdas" << QVariant(0) << true;
    QTest::newRow("planes cut short") << "carte_dent" << QVariant(qCompress(planes.left(planes.size() / 2))) << true;
    // This stream decompresses without error but yields 12 bytes too many, so a check for a
    // minimum size alone would let it through.
    QTest::newRow("planes longer") << "carte_dent" << QVariant(qCompress(planes + QByteArray(12, 'x'))) << true;
    QTest::newRow("planes not compressed")
        << "carte_dent" << QVariant(QByteArray("\x00\x1d\x4c\x00garbage", 11)) << true;
    QTest::newRow("planes missing") << "carte_dent" << QVariant(QByteArray()) << true;
    // Cut before compression, the stream is valid but its content is short. The next row cuts
    // after compression, so the stream itself is broken.
    QTest::newRow("photo cut short") << "photo_dent" << QVariant(qCompress(photo.left(1000))) << true;
    QTest::newRow("photo truncated stream") << "photo_dent" << QVariant(qCompress(photo).left(500)) << true;
    QTest::newRow("no such case") << QString() << QVariant() << false;
}

void TestComparatorLoading::refused()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, exists);
    // init() has emptied the table, so this id matches no row unless a case is inserted below.
    uint id = 987654;
    if (exists) {
        QVariantMap row = ComparatorFixture::caseRow(MeasurementBuilder());
        row[column] = value;
        id = insert(row);
        QVERIFY(id);
    }
    Record r(dlg.get());
    QVERIFY(!sql->loadFileDataComparator(id, r.data(), guidesOwner->teintiers));
    // A refused record must carry this all-ones id, not the id that was asked for.
    QCOMPARE(r.data().idFiche, 0xFFFFFFFFu);
}

// ---- Record files -----------------------------------------------------------------------

void TestComparatorLoading::importFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("plain name") << "patient.file-user-TOVIK";
    // These names hold characters with a meaning inside SQL string literals; the path must reach
    // the file unchanged all the same.
    QTest::newRow("quotes and blanks") << "O'Brien \"x\" ' OR 1=1; -- .file-user-TOVIK";
    QTest::newRow("backslash and accents") << "Hélène \\ été.file-user-TOVIK";
}

void TestComparatorLoading::importFile()
{
    QFETCH(QString, fileName);
    FicheSeed card;
    card.id_dent = 1121;
    card.nom = QStringLiteral("Dadiro");
    MeasurementParams p;
    p.noise = 5;
    const MeasurementBuilder m(p);
    const QString path = exportCase(ComparatorFixture::caseRow(m, card), fileName);
    QVERIFY(!path.isEmpty());
    QCOMPARE(rowCount(), 0);

    Record r(dlg.get());
    QVERIFY(sql->loadFileDataComparatorImport(path, r.data(), guidesOwner->teintiers));
    QCOMPARE(r.data().dent, 21u);
    QCOMPARE(r.data().nom, QStringLiteral("Dadiro"));
    QCOMPARE(r.data().calibration.size(), 52);
    QCOMPARE(r.data().lambdas[3][200][150], m.band(200, 150, 3));
    // The last cell of the last plane shows that the planes arrived whole.
    QCOMPARE(r.data().lambdas[5][399][399], m.band(399, 399, 5));
    // The temporary row is gone, and the file is left as it was.
    QCOMPARE(rowCount(), 0);
    QVERIFY(QFile::exists(path));
}

void TestComparatorLoading::importRefused_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    const QByteArray planes = MeasurementBuilder().planesBlob();
    QTest::newRow("old format") << "isIntensityLambdas" << QVariant(0);
    QTest::newRow("planes cut short") << "carte_dent" << QVariant(qCompress(planes.left(1000)));
    // An empty column name means that no case is exported. The value then selects the path: null
    // writes a garbage file, anything else, such as the 1 below, names a missing one.
    QTest::newRow("not a record file") << QString() << QVariant();
    QTest::newRow("no such file") << QString() << QVariant(1);
}

void TestComparatorLoading::importRefused()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QString path;
    if (!column.isEmpty()) {
        QVariantMap row = ComparatorFixture::caseRow(MeasurementBuilder());
        row[column] = value;
        // The damaged case has to survive the export, so that the refusal tested below comes from
        // the import.
        path = exportCase(row, "refused.file-user-TOVIK");
        QVERIFY(!path.isEmpty());
    } else if (value.isNull()) {
        path = files.path() + "/garbage.file-user-TOVIK";
        // The file object closes at the end of this block, which flushes the text to disk before
        // the import opens the path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not\tencrypted\tat all\n");
    } else {
        path = files.path() + "/missing.file-user-TOVIK";
    }
    const int before = rowCount();
    Record r(dlg.get());
    QVERIFY(!sql->loadFileDataComparatorImport(path, r.data(), guidesOwner->teintiers));
    // A refused import must not leave its temporary row behind.
    QCOMPARE(rowCount(), before);
}

// The dialog needs the application object that QTEST_MAIN creates. The .moc include has to follow
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestComparatorLoading)
#include "tst_comparatorloading.moc"
