#pragma once

#include "analysistypes.h"
#include "resultsnake.h"

#include <QByteArray>
#include <QRgb>
#include <QtGlobal>

#include <array>
#include <vector>

// Synthetic measurements for the analysis tests and benchmarks: a tooth (an ellipse) on a dark
// background, with a band of gum along one side of the picture that hides the tooth's cervical
// end. It gives the stored columns of a case record exactly as the device links store them:
//
//   carte_dent          qCompress level 9 of 1,920,000 bytes (12 bytes a pixel, six
//                       little-endian bands, pixel (x, y) at (x * 400 + y) * 12)
//   photo_dent          qCompress level 9 of 320,000 bytes (little-endian 16-bit Bayer samples,
//                       BGGR: blue at even row and even column, red at odd row and odd column)
//   matrice_calibration 220 bytes: alpha matrix (168) then calibration record (52); 168 bytes
//                       without the record
//   typeContour         8008 big-endian bytes: the outline of the visible tooth
//
// Coordinates are x = data row, y = data column, as everywhere in the analysis. Region by
// priority: gum band, then tooth ellipse, then background.
struct MeasurementParams
{
    using Spectrum = std::array<quint16, 6>;
    enum class GumSide {
        None,        // no gum
        HighRows,    // rows x >= 400 - gumDepth
        LowRows,     // rows x < gumDepth
        HighColumns, // columns y >= 400 - gumDepth
        LowColumns,  // columns y < gumDepth
    };

    // Tooth ellipse: centre and semi-axes along the data rows (radiusX) and columns (radiusY).
    int centreX = 200;
    int centreY = 200;
    int radiusX = 140;
    int radiusY = 100;

    // Gum band, drawn over the tooth where they overlap.
    GumSide gumSide = GumSide::HighRows;
    int gumDepth = 100;

    // Six band values per region (band 1 first). No region may hold zeros in every band of a
    // row if the planes are to pass testLambdas; the background default does not.
    Spectrum toothSpectrum = {400, 420, 450, 470, 480, 500};
    Spectrum gumSpectrum = {150, 160, 200, 250, 600, 550};
    Spectrum backgroundSpectrum = {40, 40, 40, 40, 40, 40};
    // Each band sample moves by a uniform amount in [-noise, +noise] (never below 1), from a
    // fixed generator seeded with noiseSeed; 0 keeps every region uniform.
    int noise = 0;
    quint32 noiseSeed = 1;

    // Camera colours (8-bit channels) of the regions; a sample holds its channel's value << 2.
    QRgb toothColour = qRgb(230, 220, 200);
    QRgb gumColour = qRgb(200, 80, 90);
    QRgb backgroundColour = qRgb(20, 20, 20);

    // isIntensityLambdas of the record.
    bool newFormat = true;
    // matrice_calibration: the alpha matrix (default: no offsets, identity mix) and, when
    // withCalibrationRecord, the calibration record after it.
    float alpha[7][6] = {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0},
                         {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}};
    bool withCalibrationRecord = true;
    float white[6] = {4000, 4200, 4500, 4700, 4800, 5000};
    float gain[6] = {1, 1, 1, 1, 1, 1};
    float normaliser = 1;

    // typeContour is written when storeContour (else the column is empty and readers run the
    // automatic contour), with these counters.
    bool storeContour = true;
    quint16 nbPointsDepart = 30;
    quint16 nbPointsFin = 72;
    quint16 nbIterations = 118;
};

class MeasurementBuilder
{
public:
    enum class Region { Background, Tooth, Gum };

    explicit MeasurementBuilder(const MeasurementParams &params = MeasurementParams());

    const MeasurementParams &params() const { return m_params; }
    Region regionAt(int x, int y) const;
    // Band k (0 = band 1) of pixel (x, y), noise included.
    quint16 band(int x, int y, int k) const;
    // The 10-bit camera sample of pixel (x, y) (its Bayer channel of the region's colour, << 2).
    quint16 photoSample(int x, int y) const;

    // Uncompressed blobs.
    QByteArray planesBlob() const;
    QByteArray photoBlob() const;
    // Stored columns.
    QByteArray carteDent() const;
    QByteArray photoDent() const;
    QByteArray matriceCalibration() const;
    QByteArray typeContour() const; // empty unless storeContour
    MeasurementColumns columns() const;

    // The outline of the visible tooth (the ellipse, cut straight along the gum line), as an
    // ordered closed chain of 8-connected pixels, and its record.
    const std::vector<snakePixel> &outline() const { return m_outline; }
    resultSnake contour() const;
    // Encodes any contour record as typeContour does (counters, then all 2000 pixels).
    static QByteArray encodeContour(const resultSnake &contour);

private:
    bool inGum(int x, int y) const;
    bool inEllipse(double x, double y) const;
    void buildOutline();

    MeasurementParams m_params;
    std::vector<quint16> m_bands; // 160,000 x 6, noise applied
    std::vector<snakePixel> m_outline;
};
