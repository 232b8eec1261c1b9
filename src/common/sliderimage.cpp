/*
 * Paints gauge pictures into fresh transparent images. A horizontal gauge fills its colour ramp
 * column by column, then bandAndMarker() lays the centre band and the marker for the value over
 * it, so that order matters. The vertical bar stacks three colour bands and puts its marker on
 * top. All of these shapes go through fillRect(), which clips them to the image, and nothing is
 * kept between calls.
 */
#include "sliderimage.h"

#include <algorithm>

namespace {

struct Rgb
{
    float r, g, b;
};

// Drops the alpha, since ramp pixels are written opaque.
Rgb fromArgb(uint c)
{
    return {float(qRed(c)), float(qGreen(c)), float(qBlue(c))};
}

// Channels are truncated toward zero, ramp pixels are opaque.
uint opaque(float r, float g, float b)
{
    return qRgba(int(r), int(g), int(b), 255);
}

// wa is the share of a, the rest goes to b: 0.5 between 0 and 180 gives 90. It must stay within 0
// to 1, or a channel could leave the range 0 to 255.
uint mix(float wa, const Rgb& a, const Rgb& b)
{
    const float wb = 1.0f - wa;
    return opaque(wa * a.r + wb * b.r, wa * a.g + wb * b.g, wa * a.b + wb * b.b);
}

QImage blank(int width, int height)
{
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

// x1 and y1 are exclusive, and an empty or reversed range draws nothing. The clipping is what
// keeps the writes inside the scan lines.
void fillRect(QImage& img, int x0, int x1, int y0, int y1, uint colour)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, img.width());
    y1 = std::min(y1, img.height());
    for (int y = y0; y < y1; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = x0; x < x1; ++x)
            line[x] = colour;
    }
}

void fillColumn(QImage& img, int x, int y0, int y1, uint colour)
{
    fillRect(img, x, x + 1, y0, y1, colour);
}

// Ramp of a gauge whose colour runs from `left` to `mid` over the left half and from `mid` to
// `right` over the right half.
void twoHalves(QImage& img, const Rgb& left, const Rgb& mid, const Rgb& right)
{
    const int width = img.width();
    const int height = img.height();
    const int half = width / 2;
    if (half == 0)
        return; // a gauge of one column has no ramp (and no weight to divide by)
    // The ramp leaves an eighth free above and below: a height of 40 fills rows 5 to 34.
    const int y0 = height / 8;
    const int y1 = (7 * height) / 8;
    for (int x = 0; x < half; ++x) {
        const float l = float(half - x) / float(half);
        fillColumn(img, x, y0, y1, mix(l, left, mid));
    }
    for (int x = half; x < width; ++x) {
        // 2 * half, not width, keeps the weight within 0 to 1 for odd widths. With 101 columns
        // half is 50: column 50 gets 1 and column 100 gets 0, where width would give 51 / 50 at
        // column 50.
        const float l = float(2 * half - x) / float(half);
        fillColumn(img, x, y0, y1, mix(l, mid, right));
    }
}

// Centre band and marker, shared by the five horizontal gauges.
void bandAndMarker(QImage& img, int value, int min, int max, uint centreColour, uint markerColour)
{
    const int width = img.width();
    const int height = img.height();
    const int half = width / 2;
    // Half the thickness of both band and marker: 300 columns give 3 on each side, 6 in all. Below
    // 100 columns it is 0, and neither is drawn.
    const int band = width / 100;
    fillRect(img, half - band, half + band, 0, height, centreColour);
    // Without a range there is no place for the marker; the centre band stays.
    if (max <= min)
        return;
    // Value 10 in -50 to 50 on 200 columns lands at 60 * 200 / 100 = 120. 64 bits keep the
    // differences and the product from overflowing.
    qint64 pos = (qint64(value) - min) * width / (qint64(max) - min);
    // A value outside the range sticks to the nearer end, with the marker still fully inside the
    // picture.
    pos = std::clamp<qint64>(pos, band, width - band);
    // The marker overhangs the ramp: at height 64 it covers rows 4 to 59, the ramp rows 8 to 55.
    fillRect(img, int(pos) - band, int(pos) + band, height / 16, (15 * height) / 16, markerColour);
}

} // namespace

QImage SliderImage::getSliderImageL(int value, int min, int max, uint centreColour,
                                    uint markerColour, quint16 width, quint16 height) const
{
    QImage img = blank(width, height);
    twoHalves(img, {0, 0, 0}, {180, 180, 180}, {255, 255, 255});
    bandAndMarker(img, value, min, max, centreColour, markerColour);
    return img;
}

QImage SliderImage::getSliderImageA(int value, int min, int max, uint centreColour,
                                    uint markerColour, quint16 width, quint16 height) const
{
    QImage img = blank(width, height);
    twoHalves(img, {4, 250, 81}, {127, 127, 127}, {255, 1, 1});
    bandAndMarker(img, value, min, max, centreColour, markerColour);
    return img;
}

QImage SliderImage::getSliderImageB(int value, int min, int max, uint centreColour,
                                    uint markerColour, quint16 width, quint16 height) const
{
    QImage img = blank(width, height);
    twoHalves(img, {3, 176, 239}, {127, 127, 127}, {244, 244, 1});
    bandAndMarker(img, value, min, max, centreColour, markerColour);
    return img;
}

QImage SliderImage::getSliderImageC(int value, int min, int max, uint centreColour,
                                    uint markerColour, quint16 width, quint16 height) const
{
    QImage img = blank(width, height);
    const Rgb grey{125, 125, 125};
    const Rgb centre = fromArgb(centreColour);
    const int y0 = height / 8;
    const int y1 = (7 * height) / 8;
    for (int x = 0; x < width; ++x) {
        // Runs over the whole width instead of two halves, from pure grey at column 0 to almost
        // the centre colour at the last one. A width of 0 never enters the loop, so nothing is
        // divided by zero.
        const float q = float(width - x) / float(width);
        fillColumn(img, x, y0, y1, mix(q, grey, centre));
    }
    bandAndMarker(img, value, min, max, centreColour, markerColour);
    return img;
}

QImage SliderImage::getSliderImageH(int value, int min, int max, uint centreColour,
                                    uint markerColour, quint16 width, quint16 height) const
{
    QImage img = blank(width, height);
    const int s = width / 6;
    const int y0 = height / 8;
    const int y1 = (7 * height) / 8;
    struct Segment
    {
        int start;
        Rgb from, to;
    };
    // Each segment ends in the colour the next one starts with, so the ramp has no visible seams.
    // The starts are computed from the full width, which spreads the rounding over the segments.
    const Segment segments[6] = {
        {0, {158, 21, 249}, {51, 50, 203}},
        {width / 6, {51, 50, 203}, {22, 204, 251}},
        {width / 3, {22, 204, 251}, {0, 205, 52}},
        {width / 2, {0, 205, 52}, {250, 250, 66}},
        {(2 * width) / 3, {250, 250, 66}, {250, 158, 21}},
        {(5 * width) / 6, {250, 158, 21}, {254, 0, 0}},
    };
    // Below six columns a segment has no width to share its colours over: no ramp.
    if (s > 0) {
        for (int i = 0; i < 6; ++i) {
            const int end = i < 5 ? segments[i + 1].start : int(width);
            for (int x = segments[i].start; x < end; ++x) {
                // A segment can be one column wider than s. With 100 columns s is 16 and the
                // second segment runs from 16 to 32: its last column is 16 in, and the weight ends
                // at 0, not below.
                const float q = float(s - (x - segments[i].start)) / float(s);
                fillColumn(img, x, y0, y1, mix(q, segments[i].from, segments[i].to));
            }
        }
    }
    bandAndMarker(img, value, min, max, centreColour, markerColour);
    return img;
}

QImage SliderImage::getSliderImageDeltaE(int min, int value, int max, uint markerColour,
                                         quint16 width, quint16 height, quint16 greenPercent,
                                         quint16 orangePercent) const
{
    QImage img = blank(width, height);
    if (greenPercent > orangePercent || orangePercent > height)
        return img;
    // Height 200 with 25 and 50 percent gives green rows 0 to 49, orange 50 to 99 and red from 100
    // down.
    const int g = int(height) * greenPercent / 100;
    const int o = int(height) * orangePercent / 100;
    const int x0 = width / 8;
    const int x1 = (7 * width) / 8;
    // Row 0 is the top: small differences sit in the green part. Bands are clipped to the
    // picture (percentages above 100 are possible on tall bars).
    fillRect(img, x0, x1, 0, g, qRgba(0, 255, 0, 255));
    fillRect(img, x0, x1, g, o, qRgba(255, 201, 14, 255));
    fillRect(img, x0, x1, o, height, qRgba(255, 0, 0, 255));
    if (max <= min)
        return img;
    const int band = height / 100;
    // The position grows downwards: value 3 in 0 to 10 on a height of 200 lands at row 60, and
    // with a band of 2 the marker covers rows 58 to 61.
    qint64 pos = qint64(height) * (qint64(value) - min) / (qint64(max) - min);
    pos = std::clamp<qint64>(pos, band, height - band);
    // Wider than the bar, so the marker sticks out on both sides.
    fillRect(img, width / 16, (15 * width) / 16, int(pos) - band, int(pos) + band, markerColour);
    return img;
}
