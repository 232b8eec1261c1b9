#pragma once

// Shared types of the measurement analysis.
//
// The analysis operations take the raw shapes the whole system passes around: masks as quint8**
// (400 row pointers), maps as int**, shade maps as uchar[400][400], the six spectral planes as
// QList<quint16**> (band 1 first) and the L*a*b* table as int*** ([x][y][0..2]). Every array is
// indexed [data row][data column]. The owning types below allocate those shapes in one piece and
// hand out the raw view, so that callers never free rows by hand.

#include "resultsnake.h"

#include <QImage>
#include <QList>
#include <QVector>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>

namespace Analysis {

constexpr int Size = 400;                   // every measurement is Size x Size pixels
constexpr int Pixels = Size * Size;         // 160,000
constexpr int Bands = 6;                    // spectral bands per pixel
constexpr int PlanesBlobSize = Pixels * 12; // uncompressed carte_dent: 1,920,000 bytes
constexpr int PhotoBlobSize = Pixels * 2;   // uncompressed photo_dent: 320,000 bytes
constexpr int AlphaMatrixSize = 168;        // 7 x 6 float32, first part of matrice_calibration
constexpr int CalibrationRecordSize = 52;   // 13 float32, second part of matrice_calibration
constexpr int CalibrationColumnSize = AlphaMatrixSize + CalibrationRecordSize; // 220
constexpr int ContourRecordSize = 8008;                                        // typeContour
constexpr int MinContourPixels = 101;                                          // shorter contours count as no contour

// Zone codes of the one-, three- and nine-zone cuts, in the order their labels are drawn.
inline const QVector<quint8> &oneZoneCodes()
{
    static const QVector<quint8> codes{11};
    return codes;
}
inline const QVector<quint8> &threeZoneCodes()
{
    static const QVector<quint8> codes{11, 21, 31};
    return codes;
}
inline const QVector<quint8> &nineZoneCodes()
{
    static const QVector<quint8> codes{11, 21, 31, 12, 22, 32, 13, 23, 33};
    return codes;
}

// Truncation towards zero that stays defined for huge, infinite or NaN values.
inline qint64 truncate(double v)
{
    if (std::isnan(v))
        return 0;
    constexpr double Limit = 1e15;
    return qint64(std::clamp(v, -Limit, Limit));
}

// The contour pixels that may be read: nbPixels, at most the record's 2000 slots.
inline int contourPixels(const resultSnake *snake)
{
    return snake ? std::min<int>(snake->nbPixels, resultSnake::maxPixels) : 0;
}

// The six spectral planes are all there (a list of at least Bands planes, none null).
inline bool sixPlanes(const QList<quint16 **> &lambdas)
{
    if (lambdas.size() < Bands)
        return false;
    for (int k = 0; k < Bands; ++k)
        if (!lambdas.at(k))
            return false;
    return true;
}

// Releases a zone map as the zoning functions hand it out (Size rows of new[], then the table).
struct ZoneMapDeleter
{
    void operator()(quint8 **map) const
    {
        for (int x = 0; x < Size; ++x)
            delete[] map[x];
        delete[] map;
    }
};

} // namespace Analysis

// A zone map made by the zoning functions, released on every path.
using OwnedZoneMap = std::unique_ptr<quint8 *[], Analysis::ZoneMapDeleter>;

// An owning 400 x 400 array of T, stored as one T[400][400] block with a table of row pointers
// into it. rows() gives the T** the analysis operations take, grid() the T(*)[400] of the
// operations declared on T[400][400]. Copies are deep; moves keep the block, so raw views taken
// before a move stay valid on the moved-to object.
template <class T>
class Plane400
{
public:
    static constexpr int size = Analysis::Size;

    explicit Plane400(T value = T()) : m_cells(new T[size][size]), m_rows(new T *[size])
    {
        for (int x = 0; x < size; ++x)
            m_rows[x] = m_cells[x];
        fill(value);
    }
    Plane400(const Plane400 &other) : Plane400() { std::copy(other.begin(), other.end(), begin()); }
    Plane400 &operator=(const Plane400 &other)
    {
        if (this != &other)
            std::copy(other.begin(), other.end(), begin());
        return *this;
    }
    Plane400(Plane400 &&) noexcept = default;
    Plane400 &operator=(Plane400 &&) noexcept = default;

    T **rows() { return m_rows.get(); }
    T (*grid())[Analysis::Size] { return m_cells.get(); }
    const T (*grid() const)[Analysis::Size] { return m_cells.get(); }
    operator T **() { return m_rows.get(); }

    T *operator[](int x) { return m_cells[x]; }
    const T *operator[](int x) const { return m_cells[x]; }
    T &at(int x, int y) { return m_cells[x][y]; }
    T at(int x, int y) const { return m_cells[x][y]; }

    void fill(T value) { std::fill(begin(), end(), value); }
    T *begin() { return &m_cells[0][0]; }
    T *end() { return begin() + Analysis::Pixels; }
    const T *begin() const { return &m_cells[0][0]; }
    const T *end() const { return begin() + Analysis::Pixels; }

private:
    std::unique_ptr<T[][Analysis::Size]> m_cells;
    std::unique_ptr<T *[]> m_rows;
};

using Mask400 = Plane400<quint8>;    // masks and zone maps (quint8**)
using Map400 = Plane400<int>;        // signed maps such as carteCoef (int**)
using BandPlane = Plane400<quint16>; // one spectral plane (quint16**)
using ShadeMap400 = Plane400<uchar>; // shade index per pixel, 255 = no shade (grid())

// The six spectral planes of a measurement, band 1 first. Their 1.9 MB are made on first use,
// so planes a record never fills (the raw planes of an older record) cost nothing, and planes
// that can be derived again may give their storage back until they are used again.
class SpectralPlanes
{
public:
    // Rebuilds the planes given back by releaseUntilUsed, into freshly made (zero) storage.
    using Refill = std::function<void(SpectralPlanes &)>;

    SpectralPlanes() = default;
    SpectralPlanes(const SpectralPlanes &other) : m_bands(std::make_unique<Bands>(other.bands())) {}
    SpectralPlanes &operator=(const SpectralPlanes &other)
    {
        if (this != &other) {
            m_bands = std::make_unique<Bands>(other.bands());
            m_refill = nullptr;
        }
        return *this;
    }
    SpectralPlanes(SpectralPlanes &&) noexcept = default;
    SpectralPlanes &operator=(SpectralPlanes &&) noexcept = default;

    // The list the operations take (QList<quint16**>, band 1 first). The pointers stay valid
    // for the lifetime of this object, also after a move, until releaseUntilUsed.
    QList<quint16 **> list()
    {
        QList<quint16 **> l;
        for (BandPlane &p : bands())
            l.append(p.rows());
        return l;
    }
    BandPlane &band(int k) { return bands()[std::size_t(k)]; } // k = 0 for band 1
    const BandPlane &band(int k) const { return bands()[std::size_t(k)]; }
    void fill(quint16 value)
    {
        for (BandPlane &p : bands())
            p.fill(value);
    }

    // Whether the storage exists now (it is made by the first use).
    bool allocated() const { return bool(m_bands); }
    // Gives the storage back; the next use makes it again and lets refill write the planes.
    void releaseUntilUsed(Refill refill)
    {
        m_bands.reset();
        m_refill = std::move(refill);
    }

private:
    using Bands = std::array<BandPlane, Analysis::Bands>;
    Bands &bands() const
    {
        if (!m_bands) {
            m_bands = std::make_unique<Bands>();
            if (m_refill) {
                const Refill refill = std::move(m_refill);
                m_refill = nullptr;
                refill(const_cast<SpectralPlanes &>(*this));
            }
        }
        return *m_bands;
    }

    mutable std::unique_ptr<Bands> m_bands;
    mutable Refill m_refill;
};

// 400 x 400 x 3 ints, L*, a*, b* in tenths per pixel, with the int*** view lab[x][y][c].
class LabTable400
{
public:
    LabTable400()
        : m_cells(new int[std::size_t(Analysis::Pixels) * 3]())
        , m_pixels(new int *[Analysis::Pixels])
        , m_rows(new int **[Analysis::Size])
    {
        for (int x = 0; x < Analysis::Size; ++x) {
            m_rows[x] = m_pixels.get() + std::ptrdiff_t(x) * Analysis::Size;
            for (int y = 0; y < Analysis::Size; ++y)
                m_rows[x][y] = m_cells.get() + (std::ptrdiff_t(x) * Analysis::Size + y) * 3;
        }
    }
    LabTable400(const LabTable400 &) = delete;
    LabTable400 &operator=(const LabTable400 &) = delete;
    LabTable400(LabTable400 &&) noexcept = default;
    LabTable400 &operator=(LabTable400 &&) noexcept = default;

    int ***data() { return m_rows.get(); }
    operator int ***() { return m_rows.get(); }
    int *at(int x, int y) { return m_rows[x][y]; }

private:
    std::unique_ptr<int[]> m_cells;
    std::unique_ptr<int *[]> m_pixels;
    std::unique_ptr<int **[]> m_rows;
};

// The measurement columns of a case record as they are stored (compressed blobs included).
struct MeasurementColumns
{
    QByteArray carteDent;          // qCompress of the six planes (1,920,000 bytes)
    QByteArray photoDent;          // qCompress of the Bayer picture (320,000 bytes)
    QByteArray matriceCalibration; // 220 bytes (or 168 without a calibration record)
    QByteArray typeContour;        // 8008 bytes, empty while no contour was saved
    int isIntensityLambdas = 0;    // 1: new record format
};

// Everything the decoding of one measurement leaves for the shade maps, zone maps, previews and
// translucency maps computed afterwards. Its caller owns it.
struct DecodedMeasurement
{
    bool newFormat = false;         // isIntensityLambdas == 1
    bool planesComplete = false;    // the planes passed testLambdas
    bool contourFromRecord = false; // typeContour held the contour (else automatic)
    QImage photo;                   // camera picture
    QImage displayPicture;          // colour-corrected camera picture (mirrored for the comparator)
    QImage translucency;            // translucency picture, contour drawn in black; the error
                                    // picture when there is no contour (case window only)
    Mask400 zoneDetourage{255};     // outline mask
    Mask400 zoneGencive{255};       // gum mask (0 = gum)
    Mask400 maskDent;               // tooth mask (255 inside the contour)
    resultSnake contour{};          // nbPixels 0 = no contour
    SpectralPlanes planes;          // working planes (normalised when newFormat or comparator)
    SpectralPlanes rawPlanes;       // unnormalised planes (new format only)
    QList<bool> zonagesValides;     // one, three, nine zones, multi-zone (case window, with contour)
    QImage echelleTranslu;          // translucency legend (case window, with contour)
    // The user's default guide (case window, with contour): its index in image::teintiers (-1
    // with no guide loaded) and its legend. When the user's key matched no guide, guide 0 was
    // taken: defaultGuideReplaced is set and the caller stores defaultGuideKey for the user.
    int teintierIndex = -1;
    bool defaultGuideReplaced = false;
    QString defaultGuideKey; // guide name followed directly by its second header text
    QImage echelleTeinte;
    int vecteurGencive[Analysis::Bands] = {0, 0, 0, 0, 0, 0}; // new format only
    Map400 carteCoef;                                         // gum coefficients of the working planes (new format)
    // Gum coefficients of the raw planes (new format), made by the comparator decoding only:
    // the case window derives them when a tool first needs them.
    std::unique_ptr<Map400> carteCoefRaw;
};
