/*
 * Turns the stored columns of one measurement into planes, pictures, masks and maps, and packs
 * planes and contours back into bytes. loadMeasurement prepares the object's shared state
 * (calibration, shade guides, alpha matrix); decodeMeasurement later picks the default guide from
 * those same guides, so it should run second. Decoding goes from blobs to camera picture, then to
 * gum and dark masks, contour, tooth mask, working planes and finally the display results, each
 * step reading what the earlier ones left in DecodedMeasurement. Throughout, x is the data row and
 * y the data column, while a QImage takes that same x as its horizontal position.
 */
#include "image.h"

#include "colortools.h"
#include "compression.h"

#include <QDebug>
#include <QtEndian>

#include <cstring>

namespace {

using Analysis::Size;

// Sample i (16-bit little-endian) of a blob, 0 when its bytes are not all inside it.
inline quint16 sampleAt(const uchar *data, qsizetype size, qsizetype byteIndex)
{
    // Testing byteIndex + 1 keeps both bytes inside the blob: with size 5, index 3 is read but
    // index 4 gives 0.
    return byteIndex + 1 < size ? quint16(data[byteIndex] | (data[byteIndex + 1] << 8)) : quint16(0);
}

// Big-endian 16-bit value at byteIndex; bytes past the end read as 0.
inline quint16 bigEndianAt(const QByteArray &a, int byteIndex)
{
    // The uchar cast matters where char is signed: without it a byte such as 0x90 would turn
    // negative and spoil the OR below.
    const auto byte = [&a](int i) { return i < a.size() ? uchar(a[i]) : uchar(0); };
    return quint16((byte(byteIndex) << 8) | byte(byteIndex + 1));
}

inline void appendBigEndian(QByteArray &out, quint16 v)
{
    // High byte first, as bigEndianAt reads it: 400 (0x0190) is written as 0x01, 0x90.
    out.append(char(v >> 8));
    out.append(char(v & 0xFF));
}

// Mean of the neighbours of (x, y) at the given offsets that lie inside the picture: four by
// >> 2, two by >> 1, three by integer division, one as it is.
template <int N>
inline int neighbourMean(const quint8 (*v)[Size], int x, int y, const int (&offsets)[N][2])
{
    int sum = 0;
    int count = 0;
    for (const auto &o : offsets) {
        const int nx = x + o[0];
        const int ny = y + o[1];
        // Neighbours outside the picture are left out of the count as well as the sum, so borders
        // are not darkened. At corner (0, 0) two orthogonal neighbours and one diagonal neighbour
        // remain.
        if (nx >= 0 && nx < Size && ny >= 0 && ny < Size) {
            sum += v[nx][ny];
            ++count;
        }
    }
    switch (count) {
    case 4:
        return sum >> 2;
    case 3:
        return sum / 3;
    case 2:
        return sum >> 1;
    case 1:
        return sum;
    default:
        return 0;
    }
}

// Each offset is {data row, data column}, matching the v[x][y] indexing of neighbourMean.
constexpr int Orthogonal[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
constexpr int Diagonal[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
constexpr int SameRow[2][2] = {{0, -1}, {0, 1}};    // left and right: same data row
constexpr int SameColumn[2][2] = {{-1, 0}, {1, 0}}; // the rows above and below

} // namespace

// Sample 0 is not looked at, because testLambdas has already found it to be zero. The last group
// starts at 397 and ends at 399, so the step of three stays inside the row only while Size is one
// more than a multiple of three.
bool image::testSpecificLambdaData(quint16 *row)
{
    // Samples 1-399, three at a time, up to the first non-zero one.
    for (int y = 1; y < Size; y += 3)
        if (row[y] != 0 || row[y + 1] != 0 || row[y + 2] != 0)
            return true;
    return false;
}

// Fails as soon as one data row of one band is entirely zero. The full row scan runs only for rows
// whose first sample is 0. The size test comes first because extractLambdas fills missing bytes
// with zeros instead of failing.
bool image::testLambdas(QByteArray *lambdasArray)
{
    if (!lambdasArray || lambdasArray->size() < Analysis::PlanesBlobSize)
        return false;
    SpectralPlanes planes;
    extractLambdas(lambdasArray, planes.list());
    for (int k = 0; k < Analysis::Bands; ++k) {
        BandPlane &band = planes.band(k);
        for (int x = 0; x < Size; ++x)
            if (band[x][0] == 0 && !testSpecificLambdaData(band[x]))
                return false;
    }
    return true;
}

// Splits the interleaved blob into one plane per band. A point takes 12 bytes, two for each band,
// so band 3 of point (1, 2) starts at byte 12 * 402 + 6 = 4830. A short or empty blob is no error
// here: the samples it lacks become 0, so the planes never keep values from an earlier record.
void image::extractLambdas(QByteArray *lambdasArray, QList<quint16 **> lambdas)
{
    if (!lambdasArray || lambdas.size() < Analysis::Bands) {
        qWarning("extractLambdas: %d planes given, six needed", int(lambdas.size()));
        return;
    }
    const auto *data = reinterpret_cast<const uchar *>(lambdasArray->constData());
    const qsizetype size = lambdasArray->size();
    quint16 **planes[Analysis::Bands];
    for (int k = 0; k < Analysis::Bands; ++k)
        planes[k] = lambdas[k];

    for (int x = 0; x < Size; ++x) {
        const qsizetype rowStart = qsizetype(x) * Size * 12;
        // A row that lies wholly inside the blob is read without a check per sample; any other row
        // goes through sampleAt, which keeps the samples that are present.
        if (rowStart + Size * 12 <= size) {
            const uchar *p = data + rowStart;
            for (int y = 0; y < Size; ++y, p += 12)
                for (int k = 0; k < Analysis::Bands; ++k)
                    planes[k][x][y] = qFromLittleEndian<quint16>(p + 2 * k);
        } else {
            for (int y = 0; y < Size; ++y)
                for (int k = 0; k < Analysis::Bands; ++k)
                    planes[k][x][y] = sampleAt(data, size, rowStart + qsizetype(y) * 12 + 2 * k);
        }
    }
}

// Inverse of extractLambdas, with the same order: row, column, then band. The blob starts
// uninitialised, so the three loops must write exactly PlanesBlobSize bytes.
QByteArray image::packLambdas(const QList<quint16 **> &lambdas)
{
    if (!Analysis::sixPlanes(lambdas))
        return QByteArray();
    QByteArray blob(Analysis::PlanesBlobSize, Qt::Uninitialized);
    auto *p = reinterpret_cast<uchar *>(blob.data());
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            for (int k = 0; k < Analysis::Bands; ++k, p += 2)
                qToLittleEndian<quint16>(lambdas[k][x][y], p);
    return blob;
}

QByteArray image::uncompressPlanes(const QByteArray &carteDent)
{
    // A refused blob becomes an empty array, which decodeMeasurement tests with isEmpty.
    return Compression::uncompressExact(carteDent, Analysis::PlanesBlobSize).value_or(QByteArray());
}

bool image::planesBlobSound(const QByteArray &carteDent)
{
    // A stream that cannot be unpacked arrives as an empty array and fails the size test in
    // testLambdas, so it needs no separate check.
    QByteArray planes = uncompressPlanes(carteDent);
    return testLambdas(&planes);
}

QByteArray image::uncompressPhoto(const QByteArray &photoDent)
{
    return Compression::uncompressExact(photoDent, Analysis::PhotoBlobSize).value_or(QByteArray());
}

// Both parts are filled whatever the length, and either pointer may be null. The result tells only
// whether the length is one of the two accepted ones; a column holding just the alpha matrix gives
// an empty calibration.
bool image::splitMatriceCalibration(const QByteArray &column, QByteArray *alpha, QByteArray *calibration)
{
    if (alpha)
        *alpha = column.left(Analysis::AlphaMatrixSize);
    if (calibration)
        *calibration = column.mid(Analysis::AlphaMatrixSize);
    return column.size() == Analysis::CalibrationColumnSize || column.size() == Analysis::AlphaMatrixSize;
}

// Rebuilds full colour from a mosaic with one colour per point. The caller owns the returned
// picture. A null or short array is accepted: its missing samples read as 0 and come out black.
QImage *image::getPicturefromBayer(QByteArray *pictureArray)
{
    static_assert(sizeof(quint8[Size][Size]) == Analysis::Pixels, "one byte a sample");
    auto v = std::make_unique<quint8[][Size]>(Size);
    const auto *data = pictureArray ? reinterpret_cast<const uchar *>(pictureArray->constData()) : nullptr;
    const qsizetype size = pictureArray ? pictureArray->size() : 0;
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y)
            v[x][y] = quint8((sampleAt(data, size, (qsizetype(x) * Size + y) * 2) >> 2) & 0xFF);

    auto *picture = new QImage(Size, Size, QImage::Format_RGB32);
    const quint8(*c)[Size] = v.get();
    for (int y = 0; y < Size; ++y) {
        // The picture's x is the data row: one scan line holds one data column.
        auto *line = reinterpret_cast<QRgb *>(picture->scanLine(y));
        for (int x = 0; x < Size; ++x) {
            int r, g, b;
            const int own = c[x][y];
            // The parity of x and y gives the colour measured at a point; the two missing colours
            // come from neighbours that measured them. At (2, 3), a green point, blue is the mean
            // of (2, 2) and (2, 4), and red that of (1, 3) and (3, 3).
            if (x % 2 == 0 && y % 2 == 0) { // blue
                b = own;
                g = neighbourMean(c, x, y, Orthogonal);
                r = neighbourMean(c, x, y, Diagonal);
            } else if (x % 2 == 0) { // green on a blue row
                g = own;
                b = neighbourMean(c, x, y, SameRow);
                r = neighbourMean(c, x, y, SameColumn);
            } else if (y % 2 == 0) { // green on a red row
                g = own;
                r = neighbourMean(c, x, y, SameRow);
                b = neighbourMean(c, x, y, SameColumn);
            } else { // red
                r = own;
                g = neighbourMean(c, x, y, Orthogonal);
                b = neighbourMean(c, x, y, Diagonal);
            }
            line[x] = qRgba(r, g, b, 255);
        }
    }
    return picture;
}

bool image::loadAlphaMatrix(QByteArray matrice_alpha, bool isIntensity)
{
    // A blob of another size is turned away before anything is written, so the matrix and the
    // guides stay as they were.
    if (matrice_alpha.size() != Analysis::AlphaMatrixSize)
        return false;
    const auto *p = reinterpret_cast<const uchar *>(matrice_alpha.constData());
    for (int r = 0; r < 7; ++r)
        for (int k = 0; k < 6; ++k) {
            // Row r starts at byte 24 * r, so the last value sits at 24 * 6 + 4 * 5 = 164. The
            // four bytes are moved as a bit pattern, not converted as an integer.
            const quint32 bits = qFromLittleEndian<quint32>(p + 24 * r + 4 * k);
            std::memcpy(&matriceAlpha[r][k], &bits, sizeof bits);
        }
    // The matrix is handed to the guides loaded at this moment; guides loaded later need another
    // call.
    for (shade_guide &guide : teintiers)
        guide.enableAlphaOnShadeGuide(matriceAlpha, isIntensity);
    return true;
}

QByteArray image::serializeResultSnake(resultSnake mSnake)
{
    QByteArray out;
    out.reserve(Analysis::ContourRecordSize);
    appendBigEndian(out, mSnake.nbPointsDepart);
    appendBigEndian(out, mSnake.nbPointsFin);
    appendBigEndian(out, mSnake.nbIterations);
    appendBigEndian(out, mSnake.nbPixels);
    // All point slots are written, not just the first nbPixels, so the record has a fixed length
    // and point i always sits at byte 8 + 4 * i.
    for (const snakePixel &p : mSnake.points) {
        appendBigEndian(out, p.x);
        appendBigEndian(out, p.y);
    }
    return out;
}

// Reads the layout of serializeResultSnake. A record that is too short gives zeros for its missing
// bytes, and an unusable one ends up as a contour of 0 pixels.
void image::unserializeResultSnake(resultSnake *mSnake, QByteArray typeContour)
{
    if (!mSnake)
        return;
    mSnake->nbPointsDepart = bigEndianAt(typeContour, 0);
    mSnake->nbPointsFin = bigEndianAt(typeContour, 2);
    mSnake->nbIterations = bigEndianAt(typeContour, 4);
    mSnake->nbPixels = bigEndianAt(typeContour, 6);
    for (int i = 0; i < resultSnake::maxPixels; ++i) {
        mSnake->points[i].x = bigEndianAt(typeContour, 8 + 4 * i);
        mSnake->points[i].y = bigEndianAt(typeContour, 10 + 4 * i);
    }

    // Every consumer walks nbPixels points and indexes 400 x 400 maps with them.
    bool usable = mSnake->nbPixels <= resultSnake::maxPixels;
    // Starting from the count test keeps the loop from running past the points array when the
    // stored count is too large.
    for (int i = 0; usable && i < mSnake->nbPixels; ++i)
        usable = mSnake->points[i].x < Size && mSnake->points[i].y < Size;
    if (!usable) {
        // Logged before the count is reset, so that the message shows the stored value.
        qWarning("unserializeResultSnake: stored contour of %d pixels refused (count or point out of range)",
                 int(mSnake->nbPixels));
        mSnake->nbPixels = 0;
    }
}

image::LoadOutcome image::loadMeasurement(const MeasurementColumns &columns, ColorTools *colorTools)
{
    const bool newFormat = columns.isIntensityLambdas == 1;
    QByteArray alpha;
    QByteArray calibration;
    splitMatriceCalibration(columns.matriceCalibration, &alpha, &calibration);
    if (colorTools) {
        // A refused calibration returns before the guides and the alpha matrix are touched. Old
        // records clear the calibration, so that one left by an earlier measurement is not applied
        // to them.
        if (newFormat) {
            if (!colorTools->setCalibrationData(calibration))
                return LoadOutcome::CalibrationRefused;
        } else {
            colorTools->setCalibrationData(QByteArray()); // clears it
        }
    }
    // The guides must be loaded before loadAlphaMatrix, which walks them to apply the matrix.
    chargementTeintes(newFormat);
    if (teintiers.isEmpty())
        return LoadOutcome::NoShadeGuide;
    loadAlphaMatrix(alpha, newFormat);
    return LoadOutcome::Ok;
}

// Needs the photo, tooth mask and contour already in d. setPixel takes the contour points directly
// because data row and picture x are the same.
QImage image::translucencyPicture(DecodedMeasurement &d)
{
    QImage picture(Size, Size, QImage::Format_RGB32);
    toIntensity(0.0, &d.photo, d.maskDent, &picture);
    if (d.contour.nbPixels == 0) {
        const QImage error(QStringLiteral(":/Icon/icon/image_erreur.png"));
        if (error.isNull())
            qWarning("decodeMeasurement: error picture missing from the resources");
        else
            picture = error;
        return picture;
    }
    for (int i = 0; i < d.contour.nbPixels; ++i)
        picture.setPixel(d.contour.points[i].x, d.contour.points[i].y, 0xFF000000u);
    return picture;
}

void image::decodeMeasurement(const MeasurementColumns &columns, DecodedMeasurement *decoded, DecodeMode mode,
                              const QString &defaultGuideKey)
{
    if (!decoded)
        return;
    DecodedMeasurement &d = *decoded;
    const bool comparator = mode == DecodeMode::Comparator;
    d.newFormat = columns.isIntensityLambdas == 1;
    const bool normalise = d.newFormat || comparator;

    QByteArray planesBlob = uncompressPlanes(columns.carteDent);
    QByteArray photoBlob = uncompressPhoto(columns.photoDent);
    if (planesBlob.isEmpty())
        qWarning("decodeMeasurement: spectral planes refused (size header or stream)");
    if (photoBlob.isEmpty())
        qWarning("decodeMeasurement: camera picture refused (size header or stream)");
    // Only recorded, not acted on: decoding goes on with zeros in place of missing samples.
    d.planesComplete = testLambdas(&planesBlob);

    // 1-2. Masks, camera picture and its working copy.
    d.zoneDetourage.fill(255);
    d.zoneGencive.fill(255);
    std::unique_ptr<QImage> bayer(getPicturefromBayer(&photoBlob));
    d.photo = *bayer;
    // A deep copy, because the blur and the edge removal work in place and d.photo is needed
    // unblurred for the display and translucency pictures.
    QImage work = d.photo.copy();

    // 3-6. Blur, dark edges, L*a*b* in tenths, gum and dark pixels.
    fastblur(&work, 3);
    deleteGradient(&work, d.zoneDetourage, 22);
    {
        LabTable400 lab;
        for (int y = 0; y < Size; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(work.constScanLine(y));
            for (int x = 0; x < Size; ++x) {
                int *p = lab.at(x, y);
                RGB2LAB(uint(qRed(line[x])), uint(qGreen(line[x])), uint(qBlue(line[x])), &p[0], &p[1], &p[2]);
                for (int i = 0; i < 3; ++i)
                    p[i] = p[i] * 10 / 1163;
            }
        }
        deleteGenciveAndDarkFromPicture(lab, d.zoneDetourage, d.zoneGencive);
    }

    // 7-8. Contour (stored, else automatic) and tooth mask.
    d.contourFromRecord = !columns.typeContour.isEmpty();
    // The automatic contour is copied because detectBorderFromPicture returns a pointer to a
    // member that its next run overwrites.
    if (d.contourFromRecord)
        unserializeResultSnake(&d.contour, columns.typeContour);
    else
        std::memcpy(&d.contour, detectBorderFromPicture(d.zoneDetourage), sizeof d.contour);
    // From here on, nbPixels == 0 is the one sign of "no contour". A stored contour that was
    // refused also arrives here with 0 and is not replaced by an automatic one.
    if (d.contour.nbPixels < Analysis::MinContourPixels) {
        d.maskDent.fill(0);
        d.contour.nbPixels = 0;
    } else {
        getSnakeMask(d.maskDent, &d.contour);
    }

    // 9-10. Raw planes, working planes and the object's gum data.
    if (normalise)
        extractLambdas(&planesBlob, d.rawPlanes.list());
    // The working planes are extracted from the same blob again and normalised in place, so
    // rawPlanes, filled just before when normalising, holds the only unnormalised samples.
    QList<quint16 **> planes = d.planes.list();
    // Must follow the mask steps: gum is averaged where zoneGencive is 0, the tooth where maskDent
    // is 255, and the distance map grows from contour points near the gum.
    convertByteArraytoTabs(&planesBlob, planes, d.maskDent, d.zoneGencive, &d.contour, normalise);
    if (d.newFormat)
        carteDistanceGencive.release(); // the intensity shade operations never read it

    // 11. Display picture.
    d.displayPicture = comparator ? d.photo.mirrored(true, false) : d.photo.copy();
    // Corrects the picture in place and scales it by its brightest channel; displayPicture is a
    // separate image, so d.photo keeps its colours.
    ApplyCCM(&d.displayPicture);

    // The comparator gets two coefficient maps, one from the normalised planes and one from the
    // raw planes, both with the gum vector of the normalised planes. It returns here, so the later
    // steps write nothing in this mode.
    if (comparator) {
        calcul_vecteur_gencive(d.vecteurGencive, d.planes.list(), d.zoneGencive);
        calcul_Carte_Coef(d.maskDent, d.vecteurGencive, d.planes.list(), d.carteCoef);
        d.carteCoefRaw = std::make_unique<Map400>();
        calcul_Carte_Coef(d.maskDent, d.vecteurGencive, d.rawPlanes.list(), *d.carteCoefRaw);
        return;
    }

    // Drops the raw map that a comparator run may have left in the same object.
    d.carteCoefRaw.reset();

    // 12-14. Translucency, contour drawn on it, valid zonings and the gum data of new records.
    d.translucency = translucencyPicture(d);
    // Cleared before the early return below, so that a record without a contour does not show the
    // results of an earlier one.
    d.zonagesValides.clear();
    d.echelleTranslu = QImage();
    d.echelleTeinte = QImage();
    d.teintierIndex = -1;
    d.defaultGuideReplaced = false;
    d.defaultGuideKey.clear();
    if (d.contour.nbPixels == 0)
        return;
    d.echelleTranslu = generationEchelleTranslu();
    d.zonagesValides = getZonageValide(&d.contour, d.maskDent, d.zoneGencive);

    // The user's default guide: the first with exactly that key, else guide 0 (to be stored).
    if (!teintiers.isEmpty()) {
        const auto key = [](const shade_guide &g) { return g.name + g.secondHeader; };
        // An empty key skips the search, so it ends with guide 0 just like an unknown key.
        for (int i = 0; i < teintiers.size() && !defaultGuideKey.isEmpty(); ++i)
            if (key(teintiers[i]) == defaultGuideKey) {
                d.teintierIndex = i;
                break;
            }
        if (d.teintierIndex < 0) {
            d.teintierIndex = 0;
            d.defaultGuideReplaced = true;
        }
        // Set in both cases, so it always names the guide whose scale is generated next; after a
        // match it equals the key passed in.
        d.defaultGuideKey = key(teintiers[d.teintierIndex]);
        d.echelleTeinte = generationEchelleTeinte(teintiers[d.teintierIndex]);
    }
    // Uses the normalised planes, since newFormat implies normalise.
    if (d.newFormat) {
        calcul_vecteur_gencive(d.vecteurGencive, d.planes.list(), d.zoneGencive);
        calcul_Carte_Coef(d.maskDent, d.vecteurGencive, d.planes.list(), d.carteCoef);
    }
}
