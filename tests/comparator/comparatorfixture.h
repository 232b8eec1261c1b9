#pragma once

// Ground shared by the comparator tests: shade guides beside the test program (the window
// loads them from its "shade_data" folder) and case records whose measurement columns come
// from a synthetic measurement.
#include <dbfixture.h>
#include <fichefixture.h>
#include <measurementbuilder.h>
#include <shadeguidewriter.h>

#include <QCoreApplication>
#include <QDir>
#include <QVariantMap>

#include <cmath>

namespace ComparatorFixture {

struct Guide
{
    QString fileName;
    QString name;
    QVector<ShadeGuideWriter::Shade> shades;
};

// A shade whose band values are exactly the given spectrum.
inline ShadeGuideWriter::Shade shadeOf(const QString& name, const MeasurementParams::Spectrum& s)
{
    return ShadeGuideWriter::shade(name, {s[0], s[1], s[2], s[3], s[4], s[5]}, 50, 0, 0);
}

// Replaces the guides beside the program.
inline bool writeGuides(const QList<Guide>& guides)
{
    QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/shade_data"));
    if (folder.exists() && !folder.removeRecursively())
        return false;
    if (!QDir().mkpath(folder.path()))
        return false;
    for (const Guide& g : guides)
        if (!ShadeGuideWriter::writeGuideFile(folder.filePath(g.fileName), g.name, QStringLiteral("v1"),
                                              QDate(2024, 1, 10), g.shades))
            return false;
    return true;
}

// Three guides, "Alpha" first: its shades "T" (the default tooth spectrum), "B" (the default
// background) and "G" (the default gum).
inline QList<Guide> defaultGuides()
{
    const MeasurementParams p;
    return {
        {QStringLiteral("a.shade_TOVIK"),
         QStringLiteral("Alpha"),
         {shadeOf(QStringLiteral("T"), p.toothSpectrum), shadeOf(QStringLiteral("B"), p.backgroundSpectrum),
          shadeOf(QStringLiteral("G"), p.gumSpectrum)}},
        {QStringLiteral("b.shade_TOVIK"),
         QStringLiteral("Bravo"),
         {shadeOf(QStringLiteral("B1"), p.backgroundSpectrum), shadeOf(QStringLiteral("T1"), p.toothSpectrum)}},
        {QStringLiteral("c.shade_TOVIK"), QStringLiteral("Charlie"), {shadeOf(QStringLiteral("C1"), p.toothSpectrum)}}};
}

// A local case row of user 1 carrying the measurement.
inline QVariantMap caseRow(const MeasurementBuilder& m, FicheSeed card = FicheSeed())
{
    card.isIntensityLambdas = m.params().newFormat ? 1 : 0;
    QVariantMap row = card.localRow();
    row[QStringLiteral("carte_dent")] = m.carteDent();
    row[QStringLiteral("photo_dent")] = m.photoDent();
    row[QStringLiteral("matrice_calibration")] = m.matriceCalibration();
    row[QStringLiteral("typeContour")] = m.typeContour();
    return row;
}

// CIE L*a*b* of a six-band spectrum against a white, both scaled by gain over normaliser,
// with the CIE 1931 2-degree observer at the device's bands (450, 470, 530, 590, 625, 660 nm).
inline void referenceLab(const MeasurementParams::Spectrum& s, const float white[6], const float gain[6],
                         float normaliser, double& L, double& a, double& b)
{
    static const double cmf[6][3] = {{0.3362, 0.0380, 1.7721}, {0.1954, 0.0910, 1.2876}, {0.1655, 0.8620, 0.0422},
                                     {1.0263, 0.7570, 0.0011}, {0.7514, 0.3210, 0.0001}, {0.1649, 0.0610, 0.0}};
    double xs = 0, ys = 0, zs = 0, xw = 0, yw = 0, zw = 0;
    for (int k = 0; k < 6; ++k) {
        const double g = gain[k] / normaliser;
        xs += s[std::size_t(k)] * g * cmf[k][0];
        ys += s[std::size_t(k)] * g * cmf[k][1];
        zs += s[std::size_t(k)] * g * cmf[k][2];
        xw += white[k] * g * cmf[k][0];
        yw += white[k] * g * cmf[k][1];
        zw += white[k] * g * cmf[k][2];
    }
    const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : (903.3 * t + 16.0) / 116.0; };
    L = 116.0 * f(ys / yw) - 16.0;
    a = 500.0 * (f(xs / xw) - f(ys / yw));
    b = 200.0 * (f(ys / yw) - f(zs / zw));
}

} // namespace ComparatorFixture
