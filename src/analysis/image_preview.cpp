#include "image.h"

#include "analysistypes.h"

#include <QDebug>
#include <QSize>

#include <array>
#include <limits>
#include <memory>

namespace {

using Analysis::Size;
constexpr quint8 Collar = 11;
constexpr quint8 NoZone = 255;

const QVector<quint8> &OneZone = Analysis::oneZoneCodes();
const QVector<quint8> &ThreeZones = Analysis::threeZoneCodes();
const QVector<quint8> &NineZones = Analysis::nineZoneCodes();
const QVector<quint8> CollarZone{Collar};

// The measured zones are shrunk so that their shades stay clear of the cut lines; the single
// zone is the contour pulled in towards its centre.
constexpr int ThreeZoneShrink = 130;
constexpr int NineZoneShrink = 120;
constexpr float OneZoneReduction = 1.5f;
constexpr int ShadeBlockSize = 4;

// Template colours, read from the green component.
constexpr int CervicalBand = 111;
constexpr int SingleZone = 112;
constexpr QRgb TemplateBlack = 0xFF000000u;
constexpr QRgb OpaqueWhite = 0xFFFFFFFFu;
constexpr QRgb OpaqueBlue = 0xFF0000FFu;
// The translucency greys go only where the drawing is light (white ground, not ink).
constexpr int OverlayGreenAbove = 200;

// Labels: a 70 x 50 box, centred on the template zone's centroid (the collar's sits on the
// band, hanging from its top for an upper tooth, above its bottom for a lower one).
constexpr int LabelWidth = 70;
constexpr int LabelHeight = 50;
constexpr int LabelHalfWidth = 35;
constexpr int LabelHalfHeight = 25;
constexpr int UpperCollarRise = 10;
constexpr int LowerCollarRise = 35;
constexpr int FirstLowerTooth = 30;

const QString TemplateRoot = QStringLiteral(":/maskExigenceDent/images/maskExigenceDent/");
const QString ErrorPicture = QStringLiteral(":/Icon/icon/image_erreur.png");

using ZoneMap = OwnedZoneMap;
using Analysis::sixPlanes;

QString shadeName(const shade_guide &guide, int shade)
{
    return shade >= 0 && shade < guide.shades.size() ? guide.shades.at(shade).name : QString();
}

// The measured zone whose shade a template zone shows: with the production tooth on the other
// side of the mouth (or in the other jaw only), the nine-zone columns 1 and 3 change places.
quint8 measuredZoneOf(quint8 templateZone, int exigence, int inversion)
{
    if (exigence != 2 || (inversion != 2 && inversion != -1))
        return templateZone;
    const int column = templateZone % 10;
    if (column == 1)
        return quint8(templateZone + 2);
    if (column == 3)
        return quint8(templateZone - 2);
    return templateZone;
}

QImage errorPicture()
{
    QImage picture(ErrorPicture);
    if (picture.isNull())
        qWarning() << "image::buildPreviewImage: the error picture" << ErrorPicture << "is missing";
    return picture;
}

} // namespace

QString image::reveseString(QString OriginalString)
{
    return mirroredLabelText(OriginalString);
}

QImage image::buildPreviewImage(quint8 idDent, quint8 exigence, quint8 typeTranslu, shade_guide shadeGuide,
                                resultSnake *snake, quint8 **mask, quint8 **zoneGencive, QImage *transluDent,
                                QList<quint16 **> lambdas, quint8 numeroZonesDent[400][400],
                                quint8 numeroTeinteZoneDent[400][400], quint8 carteTeinte[400][400], int inversion,
                                bool isIntensity, int *vecteurGencive, int **carteCoef)
{
    // The continuous map comes first: the case window reads it whatever becomes of the preview.
    if (isIntensity)
        getCarteTeinteIntensity(carteTeinte, ShadeBlockSize, shadeGuide, lambdas, vecteurGencive, carteCoef);
    else
        getCarteTeinte(carteTeinte, ShadeBlockSize, shadeGuide, lambdas);

    if (!snake || !mask || !zoneGencive || !numeroZonesDent || !numeroTeinteZoneDent || !carteTeinte || exigence > 2) {
        qWarning() << "image::buildPreviewImage: missing input or requirement level" << exigence;
        return errorPicture();
    }
    if (!sixPlanes(lambdas)) {
        qWarning() << "image::buildPreviewImage: six band planes expected, got" << lambdas.size();
        return errorPicture();
    }
    const QVector<quint8> &codes = exigence == 0 ? OneZone : exigence == 1 ? ThreeZones : NineZones;

    // The collar of the measured tooth and its zones.
    ZoneMap collar;
    {
        ZoneMap filled(coupe1zonesV2(snake));
        collar.reset(coupeOrientable(filled.get(), snake, 0, zoneGencive));
    }
    ZoneMap zones;
    if (exigence == 0) {
        resultSnake reduced = reduceResultSnake(snake, OneZoneReduction);
        zones.reset(coupe1zonesV2(&reduced));
    } else {
        zones.reset(coupeOrientable(mask, snake, exigence == 1 ? 3 : 9, zoneGencive));
        ReduceZones(zones.get(), exigence == 1 ? ThreeZoneShrink : NineZoneShrink);
    }

    qint64 zeroSums = 0;
    const QVector<ZoneTally> zoneTallies = tallyZones(zones.get(), codes, carteTeinte, shadeGuide, lambdas, isIntensity,
                                                      vecteurGencive, carteCoef, true, &zeroSums);
    const QVector<ZoneTally> collarTally = tallyZones(collar.get(), CollarZone, carteTeinte, shadeGuide, lambdas,
                                                      isIntensity, vecteurGencive, carteCoef, false, nullptr);
    // One line per call, not one per pixel (the continuous map reports its own).
    if (zeroSums > 0)
        qDebug() << "Divisor is zero at" << zeroSums << "pixels of the zone shades";

    if (!isIntensity) {
        // Old format: the measured zones are marked first (kept as they are when a zone is empty).
        std::array<bool, 256> ofLevel{};
        for (quint8 c : codes)
            ofLevel[c] = true;
        for (int x = 0; x < Size; ++x)
            for (int y = 0; y < Size; ++y) {
                const quint8 z = zones.get()[x][y];
                numeroZonesDent[x][y] = ofLevel[z] ? quint8(z + 100) : collar.get()[x][y] == Collar ? Collar : 0;
            }
    }
    collar.reset();
    zones.reset();

    for (const ZoneTally &t : zoneTallies)
        if (t.count == 0)
            return errorPicture();
    // The new format's collar shade is matched on its mean bands, which need pixels; the old
    // format's most frequent shade is 0 without them.
    if (isIntensity && collarTally.first().count == 0)
        return errorPicture();

    std::array<int, 256> measuredShade{};
    for (const ZoneTally &t : zoneTallies)
        measuredShade[t.zone] = zoneShade(t, shadeGuide, isIntensity);
    const int collarShade = zoneShade(collarTally.first(), shadeGuide, isIntensity);

    // The stock drawing of the production tooth.
    const int tooth = idDent > 100 ? idDent - 100 : idDent;
    const QString path = TemplateRoot + QStringLiteral("%1/%1-%2.png").arg(tooth).arg(exigence + 1);
    QImage drawing(path);
    if (drawing.isNull() || drawing.size() != QSize(Size, Size)) {
        qWarning() << "image::buildPreviewImage: no requirement template" << path;
        return errorPicture();
    }
    drawing = drawing.convertToFormat(QImage::Format_ARGB32);

    QImage preview(Size, Size, QImage::Format_RGB32);
    if (preview.isNull())
        return errorPicture();
    std::array<bool, 256> drawn{};
    for (quint8 c : codes)
        drawn[c] = true;
    struct Sum
    {
        qint64 x = 0, y = 0, n = 0;
    };
    std::array<Sum, 256> sums{};
    int top = std::numeric_limits<int>::max();
    int bottom = 0;
    for (int y = 0; y < Size; ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(drawing.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(preview.scanLine(y));
        for (int x = 0; x < Size; ++x) {
            out[x] = in[x] == TemplateBlack ? TemplateBlack : OpaqueWhite;
            quint8 zone = NoZone;
            quint8 shade = 0;
            int templateZone = -1;
            const int c = qGreen(in[x]);
            if (c == CervicalBand) {
                zone = CervicalBand;
                shade = quint8(collarShade);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            } else if (exigence == 0 && c == SingleZone) {
                zone = SingleZone;
                shade = quint8(measuredShade[11]);
                templateZone = 11;
            } else if (exigence != 0 && drawn[c]) {
                zone = quint8(c);
                shade = quint8(measuredShade[c]);
                templateZone = c;
            }
            numeroZonesDent[x][y] = zone;
            numeroTeinteZoneDent[x][y] = shade;
            if (templateZone >= 0) {
                Sum &s = sums[std::size_t(templateZone)];
                s.x += x;
                s.y += y;
                ++s.n;
            }
        }
    }
    drawing = QImage();
    auto centroid = [&](int zone) {
        const Sum &s = sums[std::size_t(zone)];
        return s.n == 0 ? QPoint(0, 0) : QPoint(int(s.x / s.n), int(s.y / s.n));
    };

    QList<ZoneLabel> labels;
    {
        ZoneLabel label;
        label.zone = Collar;
        label.shade = collarShade;
        label.text = reveseString(shadeName(shadeGuide, collarShade));
        const int left = centroid(exigence == 2 ? 12 : 11).x() - LabelHalfWidth;
        const int labelTop = tooth < FirstLowerTooth ? top - UpperCollarRise : bottom - LowerCollarRise;
        label.box = QRect(left, labelTop, LabelWidth, LabelHeight);
        labels << label;
    }
    for (quint8 zone : codes) {
        ZoneLabel label;
        label.zone = zone;
        label.shade = measuredShade[measuredZoneOf(zone, exigence, inversion)];
        label.text = reveseString(shadeName(shadeGuide, label.shade));
        const QPoint c = centroid(zone);
        label.box = QRect(c.x() - LabelHalfWidth, c.y() - LabelHalfHeight, LabelWidth, LabelHeight);
        labels << label;
    }
    paintZoneLabels(&preview, ZoneLabelStyle{QColor(50, 50, 50), 15, true}, labels);

    if (typeTranslu != 0 && transluDent && !transluDent->isNull()) {
        const QImage overlay =
            transluDent->format() == QImage::Format_ARGB32 || transluDent->format() == QImage::Format_RGB32
                ? *transluDent
                : transluDent->convertToFormat(QImage::Format_ARGB32);
        const int width = std::min(Size, overlay.width());
        const int height = std::min(Size, overlay.height());
        for (int y = 0; y < height; ++y) {
            const auto *in = reinterpret_cast<const QRgb *>(overlay.constScanLine(y));
            auto *out = reinterpret_cast<QRgb *>(preview.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const QRgb t = in[x];
                // The preview has no alpha channel: the grey goes in opaque.
                if (t != OpaqueWhite && t != OpaqueBlue && qGreen(out[x]) > OverlayGreenAbove)
                    out[x] = t | 0xFF000000u;
            }
        }
    }
    return preview;
}
