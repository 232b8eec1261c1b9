#pragma once

#include <QColor>
#include <QDate>
#include <QString>
#include <QVector>
#include <QtGlobal>

// One reference shade of a guide.
struct shade_entry
{
    QString name;
    float L = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
    // New format: the file's band values normalised to 6000; old format: as they stand.
    qint32 channels[6] = {0, 0, 0, 0, 0, 0};
    // New format: the file's band values; old format: 0.
    qint32 rawChannels[6] = {0, 0, 0, 0, 0, 0};
    // Matching weight in thousandths.
    qint32 weight = 1000;
};

// One shade guide read from a "*.shade_TOVIK" file (also the cloud's shade-guide blobs).
//
// File: qCompress output (32-bit big-endian size, then zlib) of a UTF-8 text whose lines are
// separated by LF alone, with no LF after the last line:
//   line 1  key ":" guide name
//   line 2  key ":" second header text
//   line 3  key ":" year "-" month "-" day
//   line 4+ name ":" c1,...,c6 ":" x,y,z ":" L,a,b [":" weight]
class shade_guide
{
public:
    shade_guide();

    // 1 for a valid guide, -1 otherwise. Meant for a freshly made guide: the shade lists are not
    // emptied first, and on -1 whatever was read before the bad line stays.
    int loadShadeGuide(QString path, bool newFormat);

    // Working shades := loaded shades transformed by the 7 x 6 alpha matrix: row 0 holds one
    // offset per output band, row i (1..6) the coefficients of input band i, column k belonging
    // to output band k. With useRaw the raw channels are transformed and then renormalised.
    // The source is always the loaded shades, so repeated calls do not compound.
    void enableAlphaOnShadeGuide(float m[7][6], bool useRaw);
    void disableAlphaOnShadeGuide();

    // Display colour of shade number i in scale legends and shade maps.
    static const QVector<QRgb> m_echelleCouleur;
    // Opaque colour of shade number i, or ECHELLE_FALLBACK past the list: guides may hold
    // more shades than the list has colours.
    static QRgb echelleCouleur(int index);
    static const QRgb ECHELLE_FALLBACK;

    // Largest uncompressed guide text accepted (the size header is checked before inflating).
    static constexpr quint32 MAX_TEXT_SIZE = 1024 * 1024;
    // Most shades a guide may hold. Shade maps store shade indices in 8 bits with 255 for "no
    // shade", so indices 0 to 254; the product's guides hold a few dozen. A file announcing
    // more is refused before any shade is read (legends and maps grow with the count).
    static constexpr int MAX_SHADES = 255;

    QVector<shade_entry> loadedShades;
    QVector<shade_entry> shades; // working shades (after the alpha matrix)
    QString name;
    QString secondHeader;
    QDate date;
    QString filePath;
    int nbShades;
    bool newFormat;
};
