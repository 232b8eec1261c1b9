#include "demoshades.h"

#include "colortools.h"

#include <QStringList>

#include <cmath>

namespace DemoShades {

namespace {

// CIE 1931 2-degree colour-matching values at the device's six bands (450, 470, 530, 590, 625
// and 660 nm), the weights of the program's conversion.
const double kMatching[3][6] = {
    {0.3362, 0.19536, 0.1655, 1.0263, 0.7514, 0.1649}, // x
    {0.038, 0.09098, 0.862, 0.757, 0.321, 0.061},      // y
    {1.77211, 1.28764, 0.04216, 0.0011, 0.0001, 0.0},  // z
};
const double kWavelength[6] = {450, 470, 530, 590, 625, 660};

// The inverse of the conversion's f(t): t from f.
double tristimulus(double f)
{
    const double cube = f * f * f;
    return cube > 0.008856 ? cube : (116.0 * f - 16.0) / 903.3;
}

// Solves m x = y (3 x 3, Gaussian elimination with partial pivoting).
std::array<double, 3> solve(double m[3][3], std::array<double, 3> y)
{
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col]))
                pivot = r;
        for (int k = 0; k < 3; ++k)
            std::swap(m[col][k], m[pivot][k]);
        std::swap(y[std::size_t(col)], y[std::size_t(pivot)]);
        for (int r = col + 1; r < 3; ++r) {
            const double factor = m[r][col] / m[col][col];
            for (int k = col; k < 3; ++k)
                m[r][k] -= factor * m[col][k];
            y[std::size_t(r)] -= factor * y[std::size_t(col)];
        }
    }
    std::array<double, 3> x{};
    for (int r = 2; r >= 0; --r) {
        double s = y[std::size_t(r)];
        for (int k = r + 1; k < 3; ++k)
            s -= m[r][k] * x[std::size_t(k)];
        x[std::size_t(r)] = s / m[r][r];
    }
    return x;
}

QString number(double v)
{
    return QString::number(v, 'f', 2);
}

} // namespace

// Average CIE L*a*b* values of the sixteen tabs of a classical shade guide (A1-D4), as dental
// colour research reports them for spectrophotometric measurements of the tabs under D65 (for
// instance Ahn JS, Lee YK, "Color distribution of a shade guide in the value, chroma, and hue
// scale", J Prosthet Dent 2008;100:18-28). They are rounded to half units and follow the ranges,
// the value order (B1, A1, B2, D2, A2, C1, C2, D4, A3, D3, B3, A3.5, B4, C3, A4, C4) and the hue
// groups reported there; they are not a copy of any one paper's table nor a maker's data, and
// serve to demonstrate the program only.
const QVector<Tab>& tabs()
{
    static const QVector<Tab> list{
        {"A1", 80.5f, 0.5f, 14.5f},   {"A2", 78.0f, 1.5f, 18.0f}, {"A3", 74.5f, 2.5f, 21.5f},
        {"A3.5", 72.0f, 3.5f, 24.5f}, {"A4", 68.5f, 4.5f, 26.0f}, {"B1", 81.5f, -0.5f, 10.5f},
        {"B2", 79.5f, 0.0f, 16.0f},   {"B3", 73.5f, 1.5f, 25.0f}, {"B4", 71.5f, 2.0f, 27.5f},
        {"C1", 77.0f, 0.0f, 13.0f},   {"C2", 75.5f, 1.0f, 17.0f}, {"C3", 70.5f, 1.5f, 19.0f},
        {"C4", 66.0f, 3.0f, 21.5f},   {"D2", 78.5f, 0.5f, 13.5f}, {"D3", 74.0f, 1.5f, 17.5f},
        {"D4", 75.0f, 1.5f, 20.5f},
    };
    return list;
}

QString guideName()
{
    return QStringLiteral("Démonstration A1-D4");
}

QString secondHeader()
{
    return QStringLiteral(" (valeurs moyennes publiées, non mesurées par un fabricant)");
}

QString fileName()
{
    return QStringLiteral("demonstration.shade_TOVIK");
}

QDate installedDate()
{
    return QDate(2025, 1, 6);
}

QDate updateDate()
{
    return QDate(2025, 6, 2);
}

const ColorTools& reference()
{
    static const ColorTools colour;
    return colour;
}

std::array<double, 6> reflectance(const ColorTools& colour, double L, double a, double b)
{
    const QVector<float> gain = colour.gain();
    const QVector<float> white = colour.white();
    std::array<double, 6> r{};
    if (gain.size() < 6 || white.size() < 6)
        return r;
    // t_j = sum_i w_ji r_i / sum_i w_ji with w_ji = matching_j(i) x gain_i x white_i: the ratio of
    // the sample's tristimulus value to the white's, as the conversion computes it.
    double weight[3][6];
    for (int j = 0; j < 3; ++j) {
        double total = 0;
        for (int i = 0; i < 6; ++i) {
            weight[j][i] = kMatching[j][i] * double(gain[i]) * double(white[i]);
            total += weight[j][i];
        }
        for (int i = 0; i < 6; ++i)
            weight[j][i] /= total;
    }
    const double fy = (L + 16.0) / 116.0;
    const std::array<double, 3> t{tristimulus(fy + a / 500.0), tristimulus(fy),
                                  tristimulus(fy - b / 200.0)};
    // r(u) = c0 + c1 u + c2 u^2 over the wavelength u, scaled to [-1, 1]: three unknowns for
    // the three tristimulus values, and a smooth curve like a tooth's.
    double u[6];
    for (int i = 0; i < 6; ++i)
        u[i] = (kWavelength[i] - 555.0) / 105.0;
    double m[3][3];
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) {
            double s = 0;
            for (int i = 0; i < 6; ++i)
                s += weight[j][i] * std::pow(u[i], k);
            m[j][k] = s;
        }
    const std::array<double, 3> c = solve(m, t);
    for (int i = 0; i < 6; ++i)
        r[std::size_t(i)] = c[0] + c[1] * u[i] + c[2] * u[i] * u[i];
    return r;
}

std::array<int, 6> bands(const ColorTools& colour, double L, double a, double b)
{
    const std::array<double, 6> r = reflectance(colour, L, a, b);
    const QVector<float> white = colour.white();
    std::array<int, 6> out{};
    for (int i = 0; i < 6 && i < white.size(); ++i)
        out[std::size_t(i)] = std::max(0, int(std::lround(r[std::size_t(i)] * double(white[i]))));
    return out;
}

QByteArray guideText(const QDate& date)
{
    QStringList lines{QStringLiteral("Teintier:") + guideName(),
                      QStringLiteral("Fabricant:") + secondHeader(),
                      QStringLiteral("Date:") + date.toString(QStringLiteral("yyyy-MM-dd"))};
    const ColorTools& colour = reference();
    for (const Tab& tab : tabs()) {
        const std::array<int, 6> v = bands(colour, tab.L, tab.a, tab.b);
        QStringList channels;
        for (int c : v)
            channels << QString::number(c);
        // The x, y, z field is not read by the program: the tab's tristimulus values in percent
        // of the white, for whoever reads the file.
        const double fy = (tab.L + 16.0) / 116.0;
        const QString xyz = QStringList{number(100 * tristimulus(fy + tab.a / 500.0)),
                                        number(100 * tristimulus(fy)),
                                        number(100 * tristimulus(fy - tab.b / 200.0))}
                                .join(QLatin1Char(','));
        lines << QString::fromLatin1(tab.name) + QLatin1Char(':') + channels.join(QLatin1Char(','))
                     + QLatin1Char(':') + xyz + QLatin1Char(':')
                     + QStringList{number(tab.L), number(tab.a), number(tab.b)}.join(',');
    }
    return lines.join(QLatin1Char('\n')).toUtf8();
}

QByteArray guideFile(const QDate& date)
{
    return qCompress(guideText(date), 9);
}

QList<CloudRow> cloudRows()
{
    return {{1, guideName(), installedDate(), guideFile(installedDate())},
            {2, guideName(), updateDate(), guideFile(updateDate())}};
}

QByteArray cloudSql()
{
    // The guide's name is ours and holds no quote; it is checked all the same, the data goes as
    // a hexadecimal literal.
    QByteArray sql = "SET NAMES utf8mb4;\n";
    const QByteArray name = guideName().toUtf8();
    if (name.contains('\'') || name.contains('\\'))
        return QByteArray();
    sql += "DELETE FROM shadeGuides WHERE nom = '" + name + "';\n";
    for (const CloudRow& row : cloudRows())
        sql += "INSERT INTO shadeGuides (version, nom, date, data) VALUES ("
               + QByteArray::number(row.version) + ", '" + row.name.toUtf8() + "', '"
               + row.date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + "', 0x"
               + row.data.toHex() + ");\n";
    return sql;
}

} // namespace DemoShades
