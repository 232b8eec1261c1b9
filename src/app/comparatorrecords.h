#pragma once

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QList>
#include <QString>
#include <QtGlobal>

class image;
class QGraphicsScene;

// The records of the shade comparator. They hold the analysis object and the scene only by
// pointer, so they need neither the analysis nor the widgets here.
namespace Tovik_Globals {

// One measurement prepared for comparison. Copies share everything behind the pointers: only
// the comparator window's initFile allocates the arrays and only its deinitFile frees them.
struct FileData
{
    quint32 idFiche = 0xFFFFFFFFu; // the case id; all bits set while nothing is loaded
    quint32 dent = 0;              // reference tooth (FDI number), 0 = none
    QString nom;
    QString prenom;
    QDate date_creation;
    image* analyse = nullptr; // the record's own analysis object (guides with its alpha)
    QImage photo;             // 400 x 400 display picture, mirrored left-right
    // Six planes of 400 rows of 400 values, band k + 1 in plane k; display pixel (x, y) shows
    // element [399 - x][y].
    QList<quint16**> lambdas;      // raw band values
    QList<quint16**> lambdasN;     // per-pixel normalised to a six-band sum of 6000
    int** carteCoefN = nullptr;    // gum coefficient map of lambdasN
    int** carteCoef = nullptr;     // gum coefficient map of lambdas
    int* vecteurGencive = nullptr; // six normalised band means over the gum
    QByteArray matrice_alpha;      // first 168 bytes of matrice_calibration
    QByteArray calibration;        // the rest (the 52-byte calibration record)
};

} // namespace Tovik_Globals

// One compared file as the comparator window holds it.
struct FileInfoStruct
{
    Tovik_Globals::FileData data;
    QGraphicsScene* scene = nullptr; // 400 x 400: the photo as background, the zone items
    int position = 0;                // index in the window's list; shown plus one
};

// The colour values of one zone of one file.
struct ComparatorZoneValues
{
    QString zoneName;  // "Global", "Zone 1", "Zone 2" or "Zone 3"
    QString shadeName; // best shade of the selected guide
    float L = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
};
