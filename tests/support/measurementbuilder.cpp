/*
 * Builds a synthetic tooth measurement from a set of parameters: six spectral bands, a Bayer
 * photo, calibration bytes and a contour. The constructor computes the bands and the outline once,
 * and the blob methods then only encode them, while the photo is worked out from the parameters on
 * demand. regionAt() decides for each pixel between gum, tooth and background, and both bands and
 * photo follow it, so they show the same scene. x is the data row and y the column throughout, and
 * pixels are stored row by row.
 */
#include "measurementbuilder.h"

#include "shadeguidewriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int Size = Analysis::Size;

// Pixels of the straight line from a to b, both included (Bresenham).
void appendLine(std::vector<snakePixel> &out, int x0, int y0, int x1, int y1)
{
    // dy is kept negative so that one error term serves both axes. From (0, 0) to (2, 1), err
    // starts at 2 - 1 = 1 and the pixels are (0, 0), (1, 1), (2, 1).
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        // Skips a pixel equal to the last one stored, so chained segments hold their common end
        // only once.
        if (out.empty() || out.back().x != x0 || out.back().y != y0)
            out.push_back({quint16(x0), quint16(y0)});
        if (x0 == x1 && y0 == y1)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

} // namespace

MeasurementBuilder::MeasurementBuilder(const MeasurementParams &params) : m_params(params)
{
    m_bands.resize(std::size_t(Analysis::Pixels) * 6);
    // Xorshift never leaves the state 0, so a zero seed is replaced by 1. The same seed and
    // parameters give the same noise.
    quint32 state = params.noiseSeed ? params.noiseSeed : 1;
    auto next = [&state]() { // xorshift32
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const Region r = regionAt(x, y);
            const MeasurementParams::Spectrum &s = r == Region::Gum ? params.gumSpectrum
                : r == Region::Tooth                                 ? params.toothSpectrum
                                                                     : params.backgroundSpectrum;
            for (int k = 0; k < 6; ++k) {
                int v = s[std::size_t(k)];
                // The remainder lies in 0 to 2 * noise, and subtracting noise centres it: noise 3
                // gives offsets from -3 to 3. The clamp keeps noisy samples between 1 and 65535,
                // so they neither reach 0 nor wrap in 16 bits.
                if (params.noise > 0)
                    v = std::clamp(v + int(next() % quint32(2 * params.noise + 1)) - params.noise, 1, 65535);
                m_bands[(std::size_t(x) * Size + y) * 6 + std::size_t(k)] = quint16(v);
            }
        }
    buildOutline();
}

bool MeasurementBuilder::inGum(int x, int y) const
{
    // The gum is a strip of d rows or columns along one edge; with d = 0 none of the tests holds
    // and there is no gum.
    const int d = m_params.gumDepth;
    switch (m_params.gumSide) {
    case MeasurementParams::GumSide::HighRows: return x >= Size - d;
    case MeasurementParams::GumSide::LowRows: return x < d;
    case MeasurementParams::GumSide::HighColumns: return y >= Size - d;
    case MeasurementParams::GumSide::LowColumns: return y < d;
    case MeasurementParams::GumSide::None: break;
    }
    return false;
}

bool MeasurementBuilder::inEllipse(double x, double y) const
{
    const double u = (x - m_params.centreX) / double(m_params.radiusX);
    const double v = (y - m_params.centreY) / double(m_params.radiusY);
    // The edge of the ellipse counts as inside.
    return u * u + v * v <= 1.0;
}

MeasurementBuilder::Region MeasurementBuilder::regionAt(int x, int y) const
{
    // Gum is tested first, so it covers the part of the ellipse that it overlaps.
    if (inGum(x, y))
        return Region::Gum;
    if (inEllipse(x, y))
        return Region::Tooth;
    return Region::Background;
}

quint16 MeasurementBuilder::band(int x, int y, int k) const
{
    // The six bands of a pixel lie next to each other. Callers must keep x and y within 0 to Size
    // - 1 and k within 0 to 5.
    return m_bands[(std::size_t(x) * Size + y) * 6 + std::size_t(k)];
}

quint16 MeasurementBuilder::photoSample(int x, int y) const
{
    const Region r = regionAt(x, y);
    const QRgb c = r == Region::Gum ? m_params.gumColour
        : r == Region::Tooth        ? m_params.toothColour
                                    : m_params.backgroundColour;
    // BGGR pattern: blue where row and column are both even, red where both are odd, green
    // elsewhere.
    int channel;
    if (x % 2 == 0 && y % 2 == 0)
        channel = qBlue(c);
    else if (x % 2 == 1 && y % 2 == 1)
        channel = qRed(c);
    else
        channel = qGreen(c);
    // Scales an 8-bit channel to the 10-bit range: 255 becomes 1020.
    return quint16(channel << 2);
}

QByteArray MeasurementBuilder::planesBlob() const
{
    QByteArray blob(Analysis::PlanesBlobSize, '\0');
    auto *out = reinterpret_cast<uchar *>(blob.data());
    // m_bands is already in the order of the blob, so one linear pass is enough. The low byte goes
    // first: 0x1234 is written as 34 12.
    for (std::size_t i = 0; i < m_bands.size(); ++i) {
        out[2 * i] = uchar(m_bands[i] & 0xFF);
        out[2 * i + 1] = uchar(m_bands[i] >> 8);
    }
    return blob;
}

QByteArray MeasurementBuilder::photoBlob() const
{
    QByteArray blob(Analysis::PhotoBlobSize, '\0');
    auto *out = reinterpret_cast<uchar *>(blob.data());
    for (int x = 0; x < Size; ++x)
        for (int y = 0; y < Size; ++y) {
            const quint16 v = photoSample(x, y);
            const std::size_t at = (std::size_t(x) * Size + y) * 2;
            out[at] = uchar(v & 0xFF);
            out[at + 1] = uchar(v >> 8);
        }
    return blob;
}

QByteArray MeasurementBuilder::carteDent() const
{
    // qCompress puts the uncompressed length in four bytes before the zlib data, so qUncompress
    // can read the result directly.
    return qCompress(planesBlob(), 9);
}

QByteArray MeasurementBuilder::photoDent() const
{
    return qCompress(photoBlob(), 9);
}

QByteArray MeasurementBuilder::matriceCalibration() const
{
    // The alpha matrix comes first, and the calibration record follows it only when the parameters
    // ask for one.
    QByteArray out = ShadeGuideWriter::alphaMatrixBytes(m_params.alpha);
    if (m_params.withCalibrationRecord)
        out += ShadeGuideWriter::calibrationRecordBytes(m_params.white, m_params.gain, m_params.normaliser);
    return out;
}

QByteArray MeasurementBuilder::typeContour() const
{
    return m_params.storeContour ? encodeContour(contour()) : QByteArray();
}

MeasurementColumns MeasurementBuilder::columns() const
{
    MeasurementColumns c;
    c.carteDent = carteDent();
    c.photoDent = photoDent();
    c.matriceCalibration = matriceCalibration();
    c.typeContour = typeContour();
    // The format choice sets only this flag; the blobs above do not depend on it.
    c.isIntensityLambdas = m_params.newFormat ? 1 : 0;
    return c;
}

void MeasurementBuilder::buildOutline()
{
    // Walk the ellipse finely; points under the gum are pulled back onto the last tooth row or
    // column, which cuts the outline straight along the gum line.
    const int d = m_params.gumDepth;
    std::vector<snakePixel> pixels;
    constexpr int Steps = 4096;
    // -1 marks that no point has been taken yet; real coordinates are clamped to 0 or more.
    int firstX = -1, firstY = -1, lastX = -1, lastY = -1;
    for (int i = 0; i <= Steps; ++i) {
        // The modulo makes the last step use angle 0 again, so the walk ends on exactly its first
        // pixel, free of rounding at 2 pi.
        const double t = 2.0 * M_PI * (i % Steps) / Steps;
        int x = int(std::lround(m_params.centreX + m_params.radiusX * std::cos(t)));
        int y = int(std::lround(m_params.centreY + m_params.radiusY * std::sin(t)));
        switch (m_params.gumSide) {
        // The gum starts at row Size - d, so Size - d - 1 is the last row that regionAt() can
        // still give to the tooth.
        case MeasurementParams::GumSide::HighRows: x = std::min(x, Size - d - 1); break;
        case MeasurementParams::GumSide::LowRows: x = std::max(x, d); break;
        case MeasurementParams::GumSide::HighColumns: y = std::min(y, Size - d - 1); break;
        case MeasurementParams::GumSide::LowColumns: y = std::max(y, d); break;
        case MeasurementParams::GumSide::None: break;
        }
        // An ellipse may reach past the picture; clamping keeps the outline inside it and the
        // quint16 conversions valid.
        x = std::clamp(x, 0, Size - 1);
        y = std::clamp(y, 0, Size - 1);
        if (lastX < 0) {
            firstX = x;
            firstY = y;
            pixels.push_back({quint16(x), quint16(y)});
        } else {
            // Fills the gap when two steps lie more than a pixel apart, and adds nothing when they
            // round to the same pixel.
            appendLine(pixels, lastX, lastY, x, y);
        }
        lastX = x;
        lastY = y;
    }
    // The walk ends where it started: drop the repeated first pixel.
    if (pixels.size() > 1 && pixels.back().x == firstX && pixels.back().y == firstY)
        pixels.pop_back();
    // contour() copies the outline into the fixed array of resultSnake, so it must not exceed
    // maxPixels; a longer one keeps its first pixels.
    if (pixels.size() > std::size_t(resultSnake::maxPixels))
        pixels.resize(std::size_t(resultSnake::maxPixels));
    m_outline = pixels;
}

resultSnake MeasurementBuilder::contour() const
{
    resultSnake c;
    // Entries past nbPixels stay zero, and encodeContour() writes them too, so equal contours give
    // equal bytes.
    std::memset(&c, 0, sizeof c);
    for (std::size_t i = 0; i < m_outline.size(); ++i)
        c.points[i] = m_outline[i];
    c.nbPixels = quint16(m_outline.size());
    c.nbPointsDepart = m_params.nbPointsDepart;
    c.nbPointsFin = m_params.nbPointsFin;
    c.nbIterations = m_params.nbIterations;
    return c;
}

QByteArray MeasurementBuilder::encodeContour(const resultSnake &contour)
{
    QByteArray out;
    // High byte first, unlike the planes and the photo: 300 (0x012C) is written as 01 2C.
    auto put = [&out](quint16 v) {
        out.append(char(v >> 8));
        out.append(char(v & 0xFF));
    };
    put(contour.nbPointsDepart);
    put(contour.nbPointsFin);
    put(contour.nbIterations);
    put(contour.nbPixels);
    // Writes the whole array rather than nbPixels entries, so the record has the same length for
    // every contour.
    for (const snakePixel &p : contour.points) {
        put(p.x);
        put(p.y);
    }
    return out;
}
