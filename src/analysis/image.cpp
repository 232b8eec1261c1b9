#include "image.h"

#include <cstring>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

constexpr int TableLength = 141; // distances 0 to 140

// Measured rows of the gum-proximity tables, per band: (distance, per-mille factor). Between
// rows the factor moves linearly (rounded), which keeps every table monotone and every step
// within 3. The extra rows near each table's end fix where it reaches its final value (band 1
// at 135, band 2 at 132, bands 3 and 5 at 129, band 6 at 123) and where band 4 steps down
// (1001 up to 24, 1000 up to 87, 999 after).
using Row = std::pair<int, int>;
const std::initializer_list<Row> band1Rows = {{0, 923},   {1, 925},   {2, 926},   {5, 931},   {10, 938},   {15, 944},
                                              {20, 950},  {25, 956},  {30, 961},  {35, 965},  {40, 969},   {45, 973},
                                              {50, 976},  {60, 982},  {70, 987},  {80, 991},  {90, 993},   {100, 996},
                                              {110, 997}, {120, 998}, {130, 999}, {134, 999}, {135, 1000}, {140, 1000}};
const std::initializer_list<Row> band2Rows = {{0, 909},   {1, 911},   {2, 913},   {5, 919},   {10, 929},   {15, 938},
                                              {20, 945},  {25, 952},  {30, 958},  {35, 964},  {40, 969},   {45, 973},
                                              {50, 977},  {60, 983},  {70, 988},  {80, 992},  {90, 994},   {100, 996},
                                              {110, 998}, {120, 999}, {130, 999}, {131, 999}, {132, 1000}, {140, 1000}};
const std::initializer_list<Row> band3Rows = {{0, 884},   {1, 887},   {2, 890},   {5, 898},   {10, 911}, {15, 922},
                                              {20, 932},  {25, 941},  {30, 949},  {35, 956},  {40, 962}, {45, 967},
                                              {50, 972},  {60, 980},  {70, 985},  {80, 989},  {90, 993}, {100, 995},
                                              {110, 997}, {120, 998}, {128, 998}, {129, 999}, {140, 999}};
const std::initializer_list<Row> band4Rows = {{0, 1001}, {24, 1001}, {25, 1000}, {87, 1000}, {88, 999}, {140, 999}};
const std::initializer_list<Row> band5Rows = {
    {0, 1119},  {1, 1116},   {2, 1113},   {5, 1105},   {10, 1092},  {15, 1080},  {20, 1070}, {25, 1061},
    {30, 1052}, {35, 1045},  {40, 1039},  {45, 1033},  {50, 1028},  {60, 1020},  {70, 1014}, {80, 1009},
    {90, 1006}, {100, 1004}, {110, 1002}, {120, 1001}, {128, 1001}, {129, 1000}, {140, 1000}};
const std::initializer_list<Row> band6Rows = {
    {0, 1120},  {1, 1117},   {2, 1114},   {5, 1106},   {10, 1094},  {15, 1083},  {20, 1074}, {25, 1065},
    {30, 1056}, {35, 1049},  {40, 1043},  {45, 1037},  {50, 1031},  {60, 1023},  {70, 1016}, {80, 1011},
    {90, 1007}, {100, 1004}, {110, 1002}, {120, 1001}, {122, 1001}, {123, 1000}, {140, 1000}};

QVector<int> proximityTable(std::initializer_list<Row> rows)
{
    QVector<int> table(TableLength, 0);
    const Row *previous = nullptr;
    for (const Row &row : rows) {
        if (previous) {
            const int span = row.first - previous->first;
            for (int i = 0; i <= span; ++i)
                table[previous->first + i] =
                    previous->second + int(std::lround(double(row.second - previous->second) * i / span));
        } else {
            table[row.first] = row.second;
        }
        previous = &row;
    }
    return table;
}

} // namespace

image::image() : QObject(nullptr)
{
    // Decoding writes it before any reader needs it; zeroed so that an operation called on a
    // fresh object never reads indeterminate memory (the distance map starts zeroed too).
    std::memset(matriceAlpha, 0, sizeof matriceAlpha);
    tableGencive1 = proximityTable(band1Rows);
    tableGencive2 = proximityTable(band2Rows);
    tableGencive3 = proximityTable(band3Rows);
    tableGencive4 = proximityTable(band4Rows);
    tableGencive5 = proximityTable(band5Rows);
    tableGencive6 = proximityTable(band6Rows);
}

image::~image() = default;

void image::chargementTeintes()
{
    chargementTeintes(false);
}

void image::chargementTeintes(bool isNewFiche)
{
    teintiers.clear();
    qDebug().noquote() << "Chargement teintes";
    dossierTeintes = QCoreApplication::applicationDirPath()
                     + (isNewFiche ? QStringLiteral("/shade_data") : QStringLiteral("/shade_data_old"));

    const QStringList names =
        QDir(dossierTeintes)
            .entryList(QStringList{QStringLiteral("*.shade_TOVIK")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    int failures = 0;
    for (const QString &name : names) {
        shade_guide guide;
        if (guide.loadShadeGuide(dossierTeintes + QLatin1Char('/') + name, isNewFiche) >= 1) {
            teintiers.append(guide);
        } else {
            qDebug().noquote() << QStringLiteral("Error loading shade guide : %1 %2").arg(name).arg(failures);
            ++failures;
        }
    }
    qDebug().noquote() << QStringLiteral("nb shade guides loaded = %1").arg(teintiers.size());
}
