#pragma once

// The demonstration shade guide that comes with the program, and the tooth spectra the device
// simulator draws with: CIE L*a*b* values turned into six-band values through the program's own
// colour conversion (ColorTools), so that measuring a tab through that conversion gives back its
// L*a*b*.
//
// No maker-measured guide is available to this project: the sixteen tabs carry average values of
// the literature (see demoshades.cpp), and the guide's name says it is a demonstration.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QVector>

#include <array>

class ColorTools;

namespace DemoShades {

struct Tab
{
    const char* name;
    float L;
    float a;
    float b;
};

// A1 to D4, in the order of the classical guide (A1-A4, B1-B4, C1-C4, D2-D4).
const QVector<Tab>& tabs();

// The guide's name (line 1 of its file) and second header (line 2).
QString guideName();
QString secondHeader();
// The file name the build gives it in "shade_data" and "shade_data_old".
QString fileName();
// The date of the copy the build installs, and of the newer copy the local cloud publishes.
QDate installedDate();
QDate updateDate();

// The conversion the guide is written for: the program's default calibration, which the
// simulated device's records carry as well.
const ColorTools& reference();

// Reflectance against the calibration's white, band by band, whose L*a*b* through `colour` is
// (L, a, b): a smooth spectrum, quadratic in the wavelength. Values may leave [0, 1] for colours
// far from a tooth's.
std::array<double, 6> reflectance(const ColorTools& colour, double L, double a, double b);
// Six band values (reflectance times the white, rounded) of that colour.
std::array<int, 6> bands(const ColorTools& colour, double L, double a, double b);

// The guide file's text (three header lines, one line per tab, no final line feed) and its bytes
// (the text compressed as the program reads it).
QByteArray guideText(const QDate& date);
QByteArray guideFile(const QDate& date);

// One row of the cloud's shade guide table.
struct CloudRow
{
    int version;
    QString name;
    QDate date;
    QByteArray data;
};
// What the local cloud publishes: the installed copy and a newer copy of the same guide, so
// that a fresh installation's start-up brings its guide up to date once.
QList<CloudRow> cloudRows();
// The same rows as SQL statements for the cloud database (replacing earlier rows of the guide).
QByteArray cloudSql();

} // namespace DemoShades
