// Whole-picture form of ColorTools::spectrumToLab.
//
// The loop body repeats the per-pixel steps exactly: each product before its division, the sums
// in band order, the same divisions by N and by the white, the cube root in double precision
// with the same estimate and refinement steps. It is written over contiguous band arrays with
// selects instead of branches so the compiler can vectorise it; this file is compiled with
// -ffp-contract=off, since a fused multiply-add would round differently, and -fno-trapping-math,
// so that both sides of each select may be computed (values are unchanged).

#include "colortools.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

struct LabConstants
{
    float gain[ColorTools::BANDS];
    float normaliser;
    float mx[ColorTools::BANDS], my[ColorTools::BANDS], mz[ColorTools::BANDS];
    float sumY;
    float whiteX, whiteY, whiteZ;
    // The largest float not above 0.008856: t > threshold in float is exactly
    // double(t) > 0.008856.
    float threshold;
};

float rootThreshold()
{
    float c = 0.008856f;
    while (static_cast<double>(c) > 0.008856)
        c = std::nextafter(c, 0.0f);
    return c;
}

#if defined(__GNUC__)
#define CL_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define CL_ALWAYS_INLINE inline
#endif

// The cube root of the per-pixel path for x = double(t), t a positive normal float. That path
// divides the 64-bit pattern of x by 3; for a double made from a float the pattern is
// (fb + 0x1C0000000) << 29, fb the float's pattern, and 0x1C0000000 = 3 x 2505397589 + 1, so
// the quotient is (2505397589 + (fb + 1) / 3) << 29 plus floor(r x 2^29 / 3) for the
// remainder r: a 32-bit division by a constant, which vectorises, instead of a 64-bit one.
CL_ALWAYS_INLINE double rootOfFloat(float t)
{
    std::uint32_t fb;
    std::memcpy(&fb, &t, sizeof fb);
    const std::uint32_t n = fb + 1u;
    const std::uint32_t q = n / 3u;
    const std::uint32_t r = n - 3u * q;
    const std::uint64_t bits = (std::uint64_t(q) << 29)
                               + ((std::uint64_t(2505397589u) << 29) + 0x2A9F789400000000ull)
                               + std::uint64_t(r * 178956970u + (r >> 1));
    double y;
    std::memcpy(&y, &bits, sizeof y);
    const double x = static_cast<double>(t);
    for (int i = 0; i < 2; ++i) {
        const double y3 = y * y * y;
        y = y * (y3 + 2.0 * x) / (2.0 * y3 + x);
    }
    return y - (y - x / (y * y)) * (1.0 / 3.0);
}

CL_ALWAYS_INLINE float labF(float t, float threshold)
{
    const float linear = (903.3f * t + 16.0f) / 116.0f;
    float root = static_cast<float>(rootOfFloat(t));
    // The library's cube root of infinity, which the refinement cannot give.
    root = t == std::numeric_limits<float>::infinity() ? t : root;
    return t > threshold ? root : linear;
}

CL_ALWAYS_INLINE void labKernel(const LabConstants& c, const quint16* const* planes,
                                qsizetype count, float* outL, float* outA, float* outB)
{
    const quint16* p0 = planes[0];
    const quint16* p1 = planes[1];
    const quint16* p2 = planes[2];
    const quint16* p3 = planes[3];
    const quint16* p4 = planes[4];
    const quint16* p5 = planes[5];
    for (qsizetype i = 0; i < count; ++i) {
        const float s0 = c.gain[0] * static_cast<float>(p0[i]) / c.normaliser;
        const float s1 = c.gain[1] * static_cast<float>(p1[i]) / c.normaliser;
        const float s2 = c.gain[2] * static_cast<float>(p2[i]) / c.normaliser;
        const float s3 = c.gain[3] * static_cast<float>(p3[i]) / c.normaliser;
        const float s4 = c.gain[4] * static_cast<float>(p4[i]) / c.normaliser;
        const float s5 = c.gain[5] * static_cast<float>(p5[i]) / c.normaliser;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        x += c.mx[0] * s0;
        y += c.my[0] * s0;
        z += c.mz[0] * s0;
        x += c.mx[1] * s1;
        y += c.my[1] * s1;
        z += c.mz[1] * s1;
        x += c.mx[2] * s2;
        y += c.my[2] * s2;
        z += c.mz[2] * s2;
        x += c.mx[3] * s3;
        y += c.my[3] * s3;
        z += c.mz[3] * s3;
        x += c.mx[4] * s4;
        y += c.my[4] * s4;
        z += c.mz[4] * s4;
        x += c.mx[5] * s5;
        y += c.my[5] * s5;
        z += c.mz[5] * s5;
        const float tX = (x / c.sumY) / c.whiteX;
        const float tY = (y / c.sumY) / c.whiteY;
        const float tZ = (z / c.sumY) / c.whiteZ;
        const float fX = labF(tX, c.threshold);
        const float fY = labF(tY, c.threshold);
        const float fZ = labF(tZ, c.threshold);
        outL[i] = 116.0f * fY - 16.0f;
        outA[i] = 500.0f * (fX - fY);
        outB[i] = 200.0f * (fY - fZ);
    }
}

using Kernel = void (*)(const LabConstants&, const quint16* const*, qsizetype, float*, float*,
                        float*);

void kernelBaseline(const LabConstants& c, const quint16* const* planes, qsizetype count, float* L,
                    float* a, float* b)
{
    labKernel(c, planes, count, L, a, b);
}

#if defined(__x86_64__) && defined(__GNUC__)
// No "fma" here: these clones must not fuse.
__attribute__((target("sse4.2,popcnt"))) void kernelSse42(const LabConstants& c,
                                                          const quint16* const* planes,
                                                          qsizetype count, float* L, float* a,
                                                          float* b)
{
    labKernel(c, planes, count, L, a, b);
}

__attribute__((target("avx2"))) void kernelAvx2(const LabConstants& c, const quint16* const* planes,
                                                qsizetype count, float* L, float* a, float* b)
{
    labKernel(c, planes, count, L, a, b);
}
#endif

Kernel chooseKernel()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return kernelAvx2;
    if (__builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("popcnt"))
        return kernelSse42;
#endif
    return kernelBaseline;
}

} // namespace

void ColorTools::spectrumToLab(const quint16* const planes[6], qsizetype count, float* L, float* a,
                               float* b) const
{
    if (count <= 0 || !planes || !L || !a || !b)
        return;
    if (!m_convertible) {
        // The per-pixel conversion's neutral result.
        std::fill(L, L + count, 0.0f);
        std::fill(a, a + count, 0.0f);
        std::fill(b, b + count, 0.0f);
        return;
    }
    LabConstants c;
    for (int i = 0; i < BANDS; ++i) {
        c.gain[i] = m_gain[i];
        c.mx[i] = m_matching[i].x;
        c.my[i] = m_matching[i].y;
        c.mz[i] = m_matching[i].z;
    }
    c.normaliser = m_normaliser;
    c.sumY = m_sumY;
    c.whiteX = m_whiteOverN.x;
    c.whiteY = m_whiteOverN.y;
    c.whiteZ = m_whiteOverN.z;
    static const float threshold = rootThreshold();
    c.threshold = threshold;
    static const Kernel kernel = chooseKernel();
    kernel(c, planes, count, L, a, b);
}
