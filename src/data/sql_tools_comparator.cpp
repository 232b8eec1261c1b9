// Loading a local case for the shade comparator: the case's measurement is decoded once into
// the record's own planes, maps and display picture.

#include "sql_tools.h"

#include "comparatorrecords.h"
#include "image.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlRecord>

#include <cstring>
#include <memory>

namespace {

constexpr quint32 kNoFiche = 0xFFFFFFFFu;

// The arrays initFile gives a fresh record.
bool isAllocated(const Tovik_Globals::FileData& data)
{
    return data.analyse && data.lambdas.size() == Analysis::Bands
           && data.lambdasN.size() == Analysis::Bands && data.carteCoef && data.carteCoefN
           && data.vecteurGencive;
}

void copyPlane(const BandPlane& from, quint16** to)
{
    for (int x = 0; x < Analysis::Size; ++x)
        std::memcpy(to[x], from[x], sizeof(quint16) * Analysis::Size);
}

void copyMap(const Map400& from, int** to)
{
    for (int x = 0; x < Analysis::Size; ++x)
        std::memcpy(to[x], from[x], sizeof(int) * Analysis::Size);
}

} // namespace

bool SQL_tools::loadFileDataComparator(uint idFiche, Tovik_Globals::FileData& data,
                                       QVector<shade_guide> guides)
{
    data.idFiche = kNoFiche;
    if (idFiche == kNoFiche)
        return false;
    if (!isAllocated(data)) {
        qWarning() << "Comparator: record not prepared for loading";
        return false;
    }

    QSqlQuery q = getFichelocal(idFiche);
    if (!q.next()) {
        qWarning().noquote() << "Comparator: no case" << idFiche << q.lastError().text();
        return false;
    }
    // Records of the device's old format cannot be compared.
    if (q.value(QStringLiteral("isIntensityLambdas")).toInt() != 1)
        return false;

    MeasurementColumns columns;
    columns.carteDent = q.value(QStringLiteral("carte_dent")).toByteArray();
    columns.photoDent = q.value(QStringLiteral("photo_dent")).toByteArray();
    columns.matriceCalibration = q.value(QStringLiteral("matrice_calibration")).toByteArray();
    columns.typeContour = q.value(QStringLiteral("typeContour")).toByteArray();
    columns.isIntensityLambdas = 1;

    // The planes and the picture are only read once their sizes are known to be complete.
    if (image::uncompressPlanes(columns.carteDent).isEmpty()
        || image::uncompressPhoto(columns.photoDent).isEmpty()) {
        qWarning() << "Comparator: case" << idFiche
                   << "refused: spectral planes or camera picture incomplete";
        return false;
    }

    const quint32 id = q.value(QStringLiteral("idFiche")).toUInt();
    data.date_creation = q.value(QStringLiteral("date_creation")).toDateTime().date();
    data.dent = q.value(QStringLiteral("id_dent")).toUInt() % 100;
    data.nom = q.value(QStringLiteral("nom")).toString();
    data.prenom = q.value(QStringLiteral("prenom")).toString();

    {
        auto decoded = std::make_unique<DecodedMeasurement>();
        data.analyse->decodeMeasurement(columns, decoded.get(), image::DecodeMode::Comparator);
        data.photo = decoded->displayPicture;
        for (int k = 0; k < Analysis::Bands; ++k) {
            copyPlane(decoded->rawPlanes.band(k), data.lambdas[k]);
            copyPlane(decoded->planes.band(k), data.lambdasN[k]);
        }
        copyMap(decoded->carteCoef, data.carteCoefN);
        copyMap(*decoded->carteCoefRaw, data.carteCoef);
        for (int k = 0; k < Analysis::Bands; ++k)
            data.vecteurGencive[k] = decoded->vecteurGencive[k];
    }

    data.matrice_alpha = columns.matriceCalibration.left(Analysis::AlphaMatrixSize);
    data.calibration = columns.matriceCalibration.mid(Analysis::AlphaMatrixSize);

    // The window's guides with this measurement's alpha matrix; any other length than 168
    // bytes leaves them as they are.
    data.analyse->teintiers = guides;
    data.analyse->loadAlphaMatrix(data.matrice_alpha, true);

    data.idFiche = id;
    return true;
}
