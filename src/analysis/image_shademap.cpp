/*
 * Names the shade of each tooth zone or colours the tooth pixel by pixel, and draws the matching
 * colour scales. carteTeinteDiscretes drives the work on a copy of the photograph:
 * discreteZoneLabels cuts the tooth into zones, tallyZones sums over them, zoneShade picks a shade
 * and paintZoneLabels writes it. The isIntensity flag splits the path: without it zones vote on
 * the shade map, which must be filled first; with it they average the six band planes directly.
 * Zone and shade maps are indexed [x][y], while picture rows are reached by y.
 */
#include "image.h"

#include "analysistypes.h"

#include "colortools.h"

#include <QDebug>
#include <QFont>
#include <QPainter>
#include <QSize>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

namespace {

using Analysis::Size;
constexpr int Bands = 6;
// Keep equal to the constant of this name in image_shadematch.cpp: zone means and map blocks go
// through the same matcher and need the same scale.
constexpr int NormalisedSum = 6000;
constexpr quint8 Zone = 11;

const QVector<quint8> &OneZone = Analysis::oneZoneCodes();
const QVector<quint8> &ThreeZones = Analysis::threeZoneCodes();
const QVector<quint8> &NineZones = Analysis::nineZoneCodes();

// Zone shrinking of the three- and nine-zone labels, keeping them clear of the cut lines.
constexpr int ThreeZoneShrink = 130;
constexpr int NineZoneShrink = 120;
// The one-zone region is the contour pulled in towards its centre by this factor.
constexpr float OneZoneReduction = 1.5f;

// Compared with the guide's name character for character; the new-format matcher tests the same
// text to skip shades, so the two must change together.
const QString VitaClassical = QStringLiteral("Vita classical");
// "Vita classical" starts with three shades the scales leave out.
constexpr int VitaHiddenShades = 3;

constexpr int LabelPointSize = 13;
constexpr int LabelWeight = 75;
const QString MirrorFont = QStringLiteral("backwards");

// Shade scale geometry.
constexpr int CellWidth = 60;
constexpr int CellHeight = 20;
constexpr int CellsPerColumn = 21;
constexpr int ScaleTextWeight = 63;

// Translucency scale: the grey levels of the translucency picture, lightest first.
constexpr int TransluWidth = 40;
constexpr int TransluHeight = 260;
constexpr int TransluBand = 43;
constexpr std::array<int, 6> TransluLevels{255, 195, 160, 80, 40, 0};

using OwnedMap = OwnedZoneMap;

int countOf(quint8 **map, quint8 code)
{
    int n = 0;
    for (int x = 0; x < Size; ++x)
        n += int(std::count(map[x], map[x] + Size, code));
    return n;
}

// Indexed and one-bit pictures hold palette positions instead of colours, and QPainter does not
// paint on Indexed8.
bool paintable(const QImage &picture)
{
    const QImage::Format f = picture.format();
    return f != QImage::Format_Indexed8 && f != QImage::Format_Mono && f != QImage::Format_MonoLSB;
}

// In these formats a scan line is an array of QRgb, which the cast in carteTeinteDiscretes depends
// on.
bool isRgb32(const QImage &picture)
{
    const QImage::Format f = picture.format();
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

int clampToInt(qint64 v)
{
    return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// An index outside the guide gives an empty name, so index 0 of an empty guide yields a blank
// label instead of an out-of-range read.
QString shadeName(const shade_guide &guide, int shade)
{
    return shade >= 0 && shade < guide.shades.size() ? guide.shades.at(shade).name : QString();
}

// The application font of the painter, or 10 points when it is sized in pixels.
qreal defaultPointSize(const QPainter &painter)
{
    const qreal size = painter.font().pointSizeF();
    return size > 0 ? size : 10.0;
}

} // namespace

QPoint image::ZoneTally::centroid() const
{
    // Avoids dividing by zero; discreteZoneLabels rejects empty zones before it asks for a
    // centroid.
    if (count == 0)
        return QPoint(0, 0);
    return QPoint(int(sumX / count), int(sumY / count));
}

image::ZoneLabelStyle image::discreteLabelStyle()
{
    return ZoneLabelStyle{QColor(Qt::black), LabelPointSize, false};
}

QString image::mirroredLabelText(const QString &text)
{
    // Reverses a copy, so "A3" becomes "3A"; paintZoneLabels then draws it in MirrorFont.
    QString reversed = text;
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

QPoint image::discreteLabelBaseline(QPoint centroid, int chars)
{
    // Takes the point size as a rough character width in pixels: 2 characters start 13 pixels left
    // of the centroid, 3 start 39 / 2 = 19. The centroid's y becomes the text baseline, so letters
    // stand above it.
    return QPoint(centroid.x() - LabelPointSize * chars / 2, centroid.y());
}

void image::paintZoneLabels(QImage *picture, const ZoneLabelStyle &style, const QList<ZoneLabel> &labels)
{
    if (!picture || picture->isNull() || labels.isEmpty())
        return;
    // Must happen before the painter opens, since the picture itself is replaced; alpha is kept
    // when there is any.
    if (!paintable(*picture))
        *picture = picture->convertToFormat(picture->hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QPainter painter(picture);
    painter.setPen(style.pen);
    QFont font(MirrorFont, style.pointSize, LabelWeight);
    if (!style.antialiased)
        font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    for (const ZoneLabel &label : labels) {
        // A box wins over the baseline. discreteZoneLabels sets the baseline alone.
        if (!label.box.isEmpty())
            painter.drawText(label.box, Qt::AlignCenter, label.text);
        else
            painter.drawText(label.baseline, label.text);
    }
}

QVector<image::ZoneTally> image::tallyZones(quint8 **zoneMap, const QVector<quint8> &codes,
                                            quint8 carteTeinte[400][400], const shade_guide &shadeGuide,
                                            const QList<quint16 **> &lambdas, bool isIntensity, int *vecteurGencive,
                                            int **carteCoef, bool countWholePicture, qint64 *zeroSumPixels)
{
    QVector<ZoneTally> tallies(codes.size());
    // Direct lookup from an 8-bit zone code to its tally, with -1 for codes nobody asked for, so
    // one pass over the map serves all zones.
    std::array<int, 256> slot;
    slot.fill(-1);
    for (int i = 0; i < codes.size(); ++i) {
        tallies[i].zone = codes.at(i);
        if (!isIntensity)
            tallies[i].histogram.fill(0, shadeGuide.shades.size());
        // For a repeated code the first entry collects the pixels and later ones stay at zero,
        // which discreteZoneLabels would treat as an empty zone.
        if (slot[codes.at(i)] < 0)
            slot[codes.at(i)] = i;
    }
    if (!zoneMap)
        return tallies;
    // When planes are missing in intensity mode the pixels are still counted, but the histograms
    // have no entries, so no shade is recorded.
    const bool measure = isIntensity && Analysis::sixPlanes(lambdas);

    qint64 zeroSums = 0;
    for (int x = 0; x < Size; ++x) {
        for (int y = 0; y < Size; ++y) {
            const int s = slot[zoneMap[x][y]];
            // Pixels outside the zones go on only to be checked for a zero band sum; they never
            // reach a tally.
            if (s < 0 && !(measure && countWholePicture))
                continue;
            if (!measure) {
                ZoneTally &t = tallies[s];
                ++t.count;
                t.sumX += uint(x);
                t.sumY += uint(y);
                // Shades past the guide (255: no shade) have no counter.
                if (carteTeinte) {
                    const int shade = carteTeinte[x][y];
                    if (shade < t.histogram.size())
                        ++t.histogram[shade];
                }
                continue;
            }
            qint64 v[Bands];
            qint64 sum = 0;
            for (int k = 0; k < Bands; ++k) {
                v[k] = lambdas.at(k)[x][y];
                sum += v[k];
            }
            // With all six bands at 0 the divisor becomes 1: the normalised values stay 0 and the
            // pixel adds just its negated gum shifts.
            if (sum == 0) {
                ++zeroSums;
                sum = 1;
            }
            if (s < 0)
                continue;
            int shift[Bands];
            // Without a coefficient map the coefficient is 0, which makes every shift 0.
            traitement_decalage_courbe_gencive(carteCoef ? carteCoef[x][y] : 0, vecteurGencive, shift);
            ZoneTally &t = tallies[s];
            ++t.count;
            t.sumX += uint(x);
            t.sumY += uint(y);
            for (int k = 0; k < Bands; ++k) {
                t.raw[k] += v[k];
                // Scales the six bands to a common sum before removing the gum shift: a band of
                // 500 in a sum of 3000 gives 500 * 6000 / 3000 = 1000. Multiplying first keeps the
                // precision that integer division would drop.
                t.corrected[k] += v[k] * NormalisedSum / sum - shift[k];
            }
        }
    }
    // Adds to the caller's counter without resetting it, so the caller must start it at zero.
    if (zeroSumPixels)
        *zeroSumPixels += zeroSums;
    return tallies;
}

int image::zoneShade(const ZoneTally &tally, const shade_guide &shadeGuide, bool isIntensity)
{
    // The most frequent shade wins, and the lower index on a tie.
    if (!isIntensity)
        return maxValue(tally.histogram);
    if (tally.count == 0)
        return 0;
    QVector<int> raw(Bands), corrected(Bands);
    for (int k = 0; k < Bands; ++k) {
        raw[k] = clampToInt(tally.raw[k] / qint64(tally.count));
        // Gum shifts can make this sum negative, so the division has to be signed.
        corrected[k] = clampToInt(tally.corrected[k] / qint64(tally.count));
    }
    // The matcher ranks mainly on the normalised means; the raw means weigh a tenth as much.
    return selectBestPoudreAvance1(shadeGuide, raw, corrected);
}

// Succeeds only if every requested zone has pixels. An unsupported nbZones also returns true, with
// an empty list, so true alone does not mean that labels exist.
bool image::discreteZoneLabels(quint8 carteTeinte[400][400], const shade_guide &shadeGuide, int nbZones,
                               resultSnake *mResultSnake, quint8 **snakeMask, quint8 **zonGencive,
                               const QList<quint16 **> &lambdas, bool isIntensity, int *vecteurGencive, int **carteCoef,
                               QList<ZoneLabel> *labels)
{
    if (labels)
        labels->clear();
    const QVector<quint8> *codes = nullptr;
    int shrink = 0, cut = 0;
    // nbZones is a selector, not a count: 2 asks for the three-zone cut and 5 for the nine-zone
    // one.
    switch (nbZones) {
    case 0:
        codes = &OneZone;
        break;
    case 2:
        codes = &ThreeZones;
        shrink = ThreeZoneShrink;
        cut = 3;
        break;
    case 5:
        codes = &NineZones;
        shrink = NineZoneShrink;
        cut = 9;
        break;
    default:
        return true;
    }
    // The one-zone case does without snakeMask because it fills its region from the contour.
    if (!zonGencive || (cut != 0 && !snakeMask)) {
        qWarning() << "discreteZoneLabels: tooth or gum mask missing";
        return false;
    }
    // Stops here because tallyZones would otherwise count pixels without measuring them, and every
    // zone would be matched from zero sums.
    if (isIntensity && !Analysis::sixPlanes(lambdas)) {
        qWarning() << "discreteZoneLabels: six band planes expected, got" << lambdas.size();
        return false;
    }

    qint64 zeroSums = 0;
    QVector<ZoneTally> tallies;
    if (cut == 0) {
        // The region measured is the contour pulled in towards its centre, filled.
        resultSnake reduced = reduceResultSnake(mResultSnake, OneZoneReduction);
        OwnedMap region(coupe1zonesV2(&reduced));
        tallies = tallyZones(region.get(), *codes, carteTeinte, shadeGuide, lambdas, isIntensity, vecteurGencive,
                             carteCoef, false, &zeroSums);
    } else {
        OwnedMap zones(coupeOrientable(snakeMask, mResultSnake, cut, zonGencive));
        // Shrinks the zones in place before the tally, so both the measured pixels and the label
        // centroids come from the reduced zones.
        ReduceZones(zones.get(), shrink);
        tallies = tallyZones(zones.get(), *codes, carteTeinte, shadeGuide, lambdas, isIntensity, vecteurGencive,
                             carteCoef, true, &zeroSums);
    }
    if (zeroSums > 0)
        qDebug() << "Divisor is zero at" << zeroSums << "pixels";

    // The old format also asks for a collar: a tooth whose gum edge cannot be found is not named.
    if (!isIntensity) {
        // Uses the full contour, not the reduced one measured above.
        OwnedMap filled(coupe1zonesV2(mResultSnake));
        OwnedMap collar(coupeOrientable(filled.get(), mResultSnake, 0, zonGencive));
        if (countOf(collar.get(), Zone) == 0)
            return false;
    }
    // All or nothing: one empty zone withholds every label, and the list stays cleared.
    for (const ZoneTally &t : tallies)
        if (t.count == 0)
            return false;

    // A null list turns the call into a plain test of whether the zones can be named.
    if (!labels)
        return true;
    for (const ZoneTally &t : tallies) {
        ZoneLabel label;
        label.zone = t.zone;
        label.shade = zoneShade(t, shadeGuide, isIntensity);
        label.text = mirroredLabelText(shadeName(shadeGuide, label.shade));
        label.baseline = discreteLabelBaseline(t.centroid(), label.text.size());
        labels->append(label);
    }
    return true;
}

// Once both pictures are given, returnImage holds at least the plain copy, even when the result is
// false. An nbZones other than 0, 2, 5 or 6 returns true with that copy unmarked.
bool image::carteTeinteDiscretes(quint8 carteTeinte[400][400], shade_guide shadeGuide, int nbZones,
                                 resultSnake *mResultSnake, QImage *imageDent, quint8 **snakeMask, quint8 **zonGencive,
                                 QImage *returnImage, QList<quint16 **> lambdas, int moyennage, bool isIntensity,
                                 int *vecteurGencive, int **carteCoef)
{
    if (!returnImage || !imageDent) {
        qWarning() << "image::carteTeinteDiscretes: no picture given";
        return false;
    }
    // Checks the picture as passed in and only logs a mismatch; the copy below then takes the size
    // of imageDent.
    if (returnImage->size() != QSize(Size, Size))
        qDebug() << "Error image::carteTeinteDiscrete() : returnImage give in argument is not 400*400";
    *returnImage = imageDent->copy();
    const int m = std::max(1, moyennage);

    // Has to precede discreteZoneLabels, whose histograms read this map. Intensity labels use the
    // planes directly, so that mode builds the map only for nbZones 6.
    if (!isIntensity)
        getCarteTeinte(carteTeinte, m, shadeGuide, lambdas);

    if (nbZones == 0 || nbZones == 2 || nbZones == 5) {
        QList<ZoneLabel> labels;
        if (!discreteZoneLabels(carteTeinte, shadeGuide, nbZones, mResultSnake, snakeMask, zonGencive, lambdas,
                                isIntensity, vecteurGencive, carteCoef, &labels))
            return false;
        paintZoneLabels(returnImage, discreteLabelStyle(), labels);
        return true;
    }
    if (nbZones != 6)
        return true;

    if (isIntensity)
        getCarteTeinteIntensity(carteTeinte, m, shadeGuide, lambdas, vecteurGencive, carteCoef);
    if (!carteTeinte || returnImage->isNull())
        return true;
    // Old-format "Vita classical" records name their shades from the fourth scale colour on.
    const int offset = !isIntensity && shadeGuide.name == VitaClassical ? VitaHiddenShades : 0;
    // Limits the colouring to the inside of the contour; other pixels keep the photograph.
    OwnedMap filled(coupe1zonesV2(mResultSnake));
    if (!isRgb32(*returnImage))
        *returnImage =
            returnImage->convertToFormat(returnImage->hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Bounds the loops by both the map and the real picture, which may be smaller than 400 x 400.
    const int width = std::min(Size, returnImage->width());
    const int height = std::min(Size, returnImage->height());
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(returnImage->scanLine(y));
        for (int x = 0; x < width; ++x)
            if (filled.get()[x][y] != 0)
                line[x] = shade_guide::echelleCouleur(carteTeinte[x][y] + offset);
    }
    return true;
}

// The strict comparison keeps the first maximum: {0, 4, 4, 1} gives 1. An empty list or one
// without positive counts gives 0, the same answer as a win for shade 0.
int image::maxValue(QVector<int> values)
{
    int best = 0;
    int index = 0;
    for (int i = 0; i < values.size(); ++i) {
        if (values.at(i) > best) {
            best = values.at(i);
            index = i;
        }
    }
    return index;
}

QImage image::generationEchelleTeinte(shade_guide shadeGuide)
{
    const bool vita = shadeGuide.name == VitaClassical;
    // In the new format the scale drops the first three shades; in the old one it keeps every
    // shade and moves the colours on by three. The first cell is thus shade 3 or shade 0, but
    // scale colour 3 both ways, in step with the map colouring.
    const int first = vita && shadeGuide.newFormat ? VitaHiddenShades : 0;
    const int colourOffset = vita && !shadeGuide.newFormat ? VitaHiddenShades : 0;
    const int shown = std::max(0, shadeGuide.shades.size() - first);

    // Exactly 21 shades fill one column, where the division alone would give 2; 20 give 1 and 22
    // give 2.
    const int columns = shown == CellsPerColumn ? 1 : shown / CellsPerColumn + 1;
    const int height = std::min(shown, CellsPerColumn) * CellHeight;
    QImage scale(CellWidth * columns, height, QImage::Format_ARGB32);
    // A guide with nothing to show has height 0 and yields a null image, which must not reach the
    // painter.
    if (scale.isNull())
        return scale;
    scale.fill(Qt::transparent);

    auto cellOf = [](int p) {
        // Fills columns from top to bottom: p = 25 falls in column 1, row 4, at x = 60, y = 80.
        return QRect(CellWidth * (p / CellsPerColumn), CellHeight * (p % CellsPerColumn), CellWidth, CellHeight);
    };
    auto colourOf = [&](int p) { return QColor(shade_guide::echelleCouleur(first + p + colourOffset)); };

    QPainter painter(&scale);
    for (int p = 0; p < shown; ++p) {
        const QRect cell = cellOf(p);
        painter.fillRect(cell, Qt::white);
        // The one-pixel inset leaves the white fill visible as a border.
        painter.fillRect(cell.adjusted(1, 1, -1, -1), colourOf(p));
    }
    QFont font(QStringLiteral("Gotham"));
    font.setPointSize(int(1.3 * defaultPointSize(painter)));
    font.setWeight(ScaleTextWeight);
    painter.setFont(font);
    for (int p = 0; p < shown; ++p) {
        // The text colour is derived from the cell's own fill, so the pen changes with each cell.
        painter.setPen(ColorTools::getCorrespondingColor(colourOf(p)));
        painter.drawText(cellOf(p), Qt::AlignCenter, shadeGuide.shades.at(first + p).name);
    }
    return scale;
}

QImage image::generationEchelleTranslu()
{
    QImage scale(TransluWidth, TransluHeight, QImage::Format_RGB32);
    // Six bands of 43 rows cover 258 of the 260, and the last two keep this black.
    scale.fill(Qt::black);
    QPainter painter(&scale);
    for (int b = 0; b < int(TransluLevels.size()); ++b) {
        const int g = TransluLevels[std::size_t(b)];
        painter.fillRect(QRect(0, TransluBand * b, TransluWidth, TransluBand), QColor(g, g, g));
    }
    // Frame: top row, first and last columns (the bottom is black already).
    painter.fillRect(QRect(0, 0, TransluWidth, 1), Qt::black);
    // Drawn after the bands, which span the full width and would cover the frame.
    painter.fillRect(QRect(0, 0, 1, TransluHeight), Qt::black);
    painter.fillRect(QRect(TransluWidth - 1, 0, 1, TransluHeight), Qt::black);

    QFont font = painter.font();
    font.setPointSizeF(defaultPointSize(painter) - 1);
    font.setWeight(ScaleTextWeight);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(QPoint(0, 5), QPoint(39, 30)), Qt::AlignCenter, QStringLiteral("0"));
    painter.setPen(Qt::white);
    // The rectangle reaches past the picture's last row, 259, which centres the two lines lower,
    // over the black band that starts at row 215.
    painter.drawText(QRect(QPoint(0, 215), QPoint(39, 270)), Qt::AlignCenter, QStringLiteral("100\n%"));
    return scale;
}

QImage image::generationEchelleTransparent()
{
    QImage scale(40, 350, QImage::Format_ARGB32);
    // A new QImage has undefined pixels; zero makes each one fully transparent.
    scale.fill(0);
    return scale;
}
