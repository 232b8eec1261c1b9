// The measurement's matrice_calibration column: the alpha matrix and the calibration record,
// then conversions with what was loaded (the whole-picture form must equal the per-pixel one).
#include "fuzzsupport.h"

#include "colortools.h"
#include "image.h"

#include <QByteArray>
#include <QVector>

#include <cmath>
#include <cstdlib>
#include <cstring>

CHROMALYNE_FUZZ_INIT

namespace {

// The same float to the bit; any two NaNs count as the same (a record of NaN gains gives NaN,
// whose payload depends on the order of the operands of an operation, not on the steps).
bool same(float u, float v)
{
    return (std::isnan(u) && std::isnan(v)) || std::memcmp(&u, &v, sizeof u) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static image* analysis = new image();
    const QByteArray column(reinterpret_cast<const char*>(data), int(size));
    QByteArray alpha, record;
    image::splitMatriceCalibration(column, &alpha, &record);
    analysis->loadAlphaMatrix(alpha, true);

    ColorTools ct;
    ct.setCalibrationData(record);
    // Record bytes also serve as pixels: two per band value.
    constexpr int Pixels = 16;
    quint16 planes[6][Pixels] = {};
    for (int i = 0; i < 6 * Pixels && 2 * i + 1 < column.size(); ++i)
        planes[i % 6][i / 6] = quint16(uchar(column[2 * i]) << 8 | uchar(column[2 * i + 1]));
    const quint16* p[6] = {planes[0], planes[1], planes[2], planes[3], planes[4], planes[5]};
    float L[Pixels], A[Pixels], B[Pixels];
    ct.spectrumToLab(p, Pixels, L, A, B);
    for (int i = 0; i < Pixels; ++i) {
        QVector<int> spectrum(6);
        for (int k = 0; k < 6; ++k)
            spectrum[k] = planes[k][i];
        float l, a, b;
        ct.spectrumToLab(spectrum, l, a, b);
        if (!same(l, L[i]) || !same(a, A[i]) || !same(b, B[i]))
            std::abort();
        int r, g, bl;
        ct.spectrumToRgb(planes[0][i], planes[1][i], planes[2][i], planes[3][i], planes[4][i],
                         planes[5][i], r, g, bl);
        float lc, c, h;
        ct.labToLch(l, a, b, lc, c, h);
        (void)ct.deltaE94(l, a, b, 50.0f, 1.0f, 2.0f);
    }
    return 0;
}
