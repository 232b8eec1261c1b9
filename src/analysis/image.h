#ifndef IMAGE_H
#define IMAGE_H

#include "analysistypes.h"
#include "resultsnake.h"
#include "shade_guide.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QVector>

class ColorTools;

// A 400 x 400 int map indexed [x][y] whose 640 KB are made, zeroed, on first use and can be
// given back when no reader is left; iterating it walks its rows.
class LazyIntMap400
{
public:
    using Row = int[Analysis::Size];
    int *operator[](int x) { return rows()[x]; }
    Row *begin() { return rows(); }
    Row *end() { return rows() + Analysis::Size; }
    bool isAllocated() const { return bool(m_rows); }
    void release() { m_rows.reset(); }

private:
    Row *rows()
    {
        if (!m_rows)
            m_rows.reset(new Row[Analysis::Size]());
        return m_rows.get();
    }
    std::unique_ptr<Row[]> m_rows;
};

// The analysis object of one measurement.
//
// Planes, masks and maps are 400 x 400 and indexed [data row][data column]: spectral planes are
// quint16**, masks quint8**, maps int**. They belong to the caller.
class image : public QObject
{
    Q_OBJECT

public:
    // ---- The object and its data ------------------------------------------------------------
    // Constructor, destructor and shade-guide loading are defined in image.cpp.
    image();
    ~image() override;

    // Loads every "*.shade_TOVIK" file of the folder "shade_data" (new format) or
    // "shade_data_old" beside the program into teintiers, in name order ignoring case; files
    // that do not load are logged and left out.
public slots:
    void chargementTeintes(bool isNewFiche);
    void chargementTeintes(); // the old format
public:
    // Gum-proximity tables, one per band (band 1 first): per-mille factors indexed by the
    // distance to the gum line (0-140). Filled by the constructor, never changed.
    QVector<int> tableGencive1, tableGencive2, tableGencive3, tableGencive4, tableGencive5, tableGencive6;
    // Six band means over the gum of the measurement decoded last (empty before).
    QVector<int> referenceGencive;
    // Gum-line distance map of the measurement decoded last, [x][y]. Only the shade operations
    // of older records read it: the decoding of a newer record gives it back.
    LazyIntMap400 carteDistanceGencive;
    // The folder the shade guides were last loaded from.
    QString dossierTeintes;
    // The loaded shade guides, in the order of their file names; index 0 is the default guide.
    QVector<shade_guide> teintiers;
    // The record's alpha matrix: row 0 offsets, rows 1-6 the channel mix.
    float matriceAlpha[7][6];

    // ---- Measurement records and their decoding (image_decode.cpp)
    // Blob operations take the uncompressed columns (see uncompressPlanes / uncompressPhoto) and
    // never read past their end: missing samples read as 0.

    // True when every 400-sample row of every band of carte_dent holds a non-zero sample; false
    // for a blob shorter than 1,920,000 bytes (bytes past them are ignored).
    static bool testLambdas(QByteArray *lambdasArray);
    // True when one of samples 1-399 of the row is non-zero; sample 0 is not looked at.
    static bool testSpecificLambdaData(quint16 *row);
    // plane k-1 [x][y] := band k of pixel (x, y); the six planes are the caller's.
    static void extractLambdas(QByteArray *lambdasArray, QList<quint16 **> lambdas);
    // The inverse of extractLambdas: the 1,920,000-byte column of six planes (empty unless six
    // planes are given).
    static QByteArray packLambdas(const QList<quint16 **> &lambdas);

    // The uncompressed column, or an empty array when the size header does not announce the
    // plane size exactly or the stream is damaged: nothing is inflated before the header matches.
    static QByteArray uncompressPlanes(const QByteArray &carteDent);
    // The stored (compressed) carte_dent is sound: its size header announces the plane size
    // exactly, it inflates, and the planes pass testLambdas.
    static bool planesBlobSound(const QByteArray &carteDent);
    static QByteArray uncompressPhoto(const QByteArray &photoDent);
    // Splits matrice_calibration at byte 168: the alpha matrix and the calibration record (what
    // follows it, empty for a 168-byte column). True for the two valid lengths, 220 and 168.
    static bool splitMatriceCalibration(const QByteArray &column, QByteArray *alpha, QByteArray *calibration);

public slots:
    // Bilinear BGGR demosaic of photo_dent, 8 bits per sample from bits 2-9; border pixels
    // average the neighbours that exist. Picture point (x, y) is data pixel (x, y). New RGB32
    // picture, owned by the caller.
    QImage *getPicturefromBayer(QByteArray *pictureArray);
    // 168 bytes: stores the matrix and applies it to every guide already loaded. Any other length
    // returns false and changes nothing.
    bool loadAlphaMatrix(QByteArray matrice_alpha, bool isIntensity);
    // typeContour: 8008 bytes, big-endian, counters then the 2000 pixels.
    QByteArray serializeResultSnake(resultSnake mSnake);
    // Overwrites the whole record from typeContour; bytes past its end read as 0. A record that
    // cannot be walked safely (more than 2000 pixels, or a pixel outside 0-399 among the first
    // nbPixels) is kept as no contour: nbPixels 0.
    void unserializeResultSnake(resultSnake *mSnake, QByteArray typeContour);

public:
    // Loading of a record, on the interface thread: the calibration record (new format only;
    // otherwise the calibration is cleared), the guides of the record's format, then the alpha
    // matrix onto those guides.
    enum class LoadOutcome { Ok, CalibrationRefused, NoShadeGuide };
    LoadOutcome loadMeasurement(const MeasurementColumns &columns, ColorTools *colorTools);
    // Decoding of a loaded record into decoded (a pool job; the object is used by one thread).
    // CaseWindow runs every step; Comparator stops after the planes and gum reference, always
    // normalises, mirrors the display picture and computes the gum vector and coefficient maps.
    // defaultGuideKey is the user's default guide (name followed by the second header text).
    enum class DecodeMode { CaseWindow, Comparator };
    void decodeMeasurement(const MeasurementColumns &columns, DecodedMeasurement *decoded,
                           DecodeMode mode = DecodeMode::CaseWindow, const QString &defaultGuideKey = QString());
    // The translucency picture of a decoded measurement: its camera picture at threshold 0 with
    // the contour in black, or the error picture when it has no contour.
    QImage translucencyPicture(DecodedMeasurement &d);
    // (end of section)

    // ---- Picture preparation, tooth masks, contour and gum reference (image_masks.cpp)
    // Masks are 400 x 400 quint8 [x][y]. Outline mask zoneDetourage: 255 may be tooth, 0 removed;
    // gum mask zoneGencive: 0 gum, 255 elsewhere; tooth mask: 255 on and inside the contour.
    // Contour records are bounded on use: at most 2000 pixels, pixels off the map are skipped.
public slots:
    // Separable box blur with a (2 radius + 1) window per axis, edge pixels repeated, in place.
    // A radius of 0 or less leaves the picture as it is.
    void fastblur(QImage *img, int radius);
    // Fixed colour correction matrix, then one global scale so that the brightest corrected
    // channel of the picture becomes 255.
    void ApplyCCM(QImage *im);
    // lab[x][y] holds L*, a*, b* in tenths. Clears reddish bright pixels (gum) from both masks and
    // pixels darker than L* 10.0 from the outline mask; never sets a mask pixel.
    void deleteGenciveAndDarkFromPicture(int ***lab, quint8 **zoneDetourage, quint8 **zoneGencive);
    // Automatic contour of the non-zero pixels of the given (outline) mask. Serialised against
    // every other contour run; the result is this object's copy of the engine's record, valid
    // until the next call on this object.
    resultSnake *detectBorderFromPicture(quint8 **zonGencive);
    // Tooth mask of a contour: its pixels and the area flood-filled from its centroid; empty
    // below 6 pixels.
    void getSnakeMask(quint8 **returnpicture, resultSnake *mRSnake);
    // 4-connected scanline flood fill of the oldColor area holding the seed (a seed not holding
    // oldColor starts at the pixel to its right). When more than 39,999 seeds would wait, the
    // fill stops and marks the whole row 0 with 255. Always 0.
    int remplissage(quint8 **picture, ushort seedX, ushort seedY, uchar newColor, uchar oldColor);
    // Index of the first contour pixel on data row XorY (haut: column below pivot, bas: at or
    // above) or data column XorY (gauche: row below pivot, droite: at or above), the passes in
    // that order; 65535 when none.
    ushort findSnakePoint(ushort XorY, uint pivot, bool haut, bool bas, bool gauche, bool droite, resultSnake *mRSnake);
    // Lays a square of zeros (side about diam) on every change between neighbouring columns of a
    // data row, inside the band [S, 399 - S] with S = min(max(diam, 2), min(h, w) / 3).
    void dilatationFast(quint8 Imagebinary[400][400], int h, int w, int diam);
    // Decodes carte_dent (uncompressed, 12 bytes a pixel) into the six caller-allocated planes,
    // normalised to a six-band sum of 6000 when asked, then sets referenceGencive (six band means
    // over the gum, empty below 5000 gum pixels) and carteDistanceGencive (per tooth pixel, the
    // distance in pixels to the part of the contour bordering the gum, low eight bits).
    void convertByteArraytoTabs(QByteArray *BArray, QList<quint16 **> &lambdas, quint8 **maskDent, quint8 **maskGencive,
                                resultSnake *mSnake, bool normaliseLambdas);
    void convertByteArraytoTabs(QByteArray *BArray, QList<quint16 **> &lambdas, quint8 **maskDent, quint8 **maskGencive,
                                resultSnake *mSnake);

private:
    // The last automatic contour, copied out of the engine while its lock was held.
    resultSnake contourAutomatique;

public:
    // (end of section)

    // ---- Shade matching and continuous shade maps (image_shadematch.cpp)
    // Shade indices are positions in a guide's working shades; maps hold them as 8-bit values
    // and 255 stands for no shade (the maps never write it themselves).
public slots:
    // Old format: weighted L1 distance of the six band values to each shade's channels; the
    // earliest of the nearest shades wins. 0 for a guide without shades.
    int selectBestPoudre(shade_guide shadeGuide, quint16 lambda1, quint16 lambda2, quint16 lambda3, quint16 lambda4,
                         quint16 lambda5, quint16 lambda6);
    // New format: ranks the shades by their normalised distance to lambdasN plus a tenth of their
    // raw distance to lambdas, both rescaled to 0-1000 over the guide. A guide "Vita classical"
    // loaded in the new format never returns its first three shades. Both vectors hold six
    // values (0 is returned otherwise).
    int selectBestPoudreAvance1(shade_guide shadeGuide, QVector<int> lambdas, QVector<int> lambdasN);
    // Gum shift of six bands for a gum coefficient: the band furthest above the gum mean gets
    // coef / 1000, the others in proportion. Six zeros for a gum vector that sums to 0 or is flat.
    void traitement_decalage_courbe_gencive(int coef, int *vecteurGencive, int *input);
    // Old-format continuous shade map, [x][y]: pixels near the gum line are corrected by the
    // proximity tables, then blocks of moyennage x moyennage pixels are matched and smoothed.
    void getCarteTeinte(quint8 maskZone[400][400], int moyennage, shade_guide shadeGuide, QList<quint16 **> lambdas);
    // New-format continuous shade map, [x][y]: every pixel normalised to a band sum of 6000 and
    // shifted by its gum coefficient, then blocks matched and smoothed as above.
    void getCarteTeinteIntensity(quint8 maskZone[400][400], int moyennage, shade_guide shadeGuide,
                                 QList<quint16 **> lambdas, int *vecteurGencive, int **carteCoef);

public:
    // (end of section)

    // ---- Zoning (image_zoning.cpp)
    // Cutting the tooth inside its contour into numbered zones. Zone maps are 400 x 400 quint8
    // [x][y]: 10 x band + lane (11 to 33), 0 outside the tooth or on a cut line, 255 a tooth pixel
    // no zone reached. Band 1 lies at the end of the tooth whose crossing line meets more 0 pixels
    // of zoneDetourage (the gum mask). Axis point lists are 400 pointers to {x, y} int pairs.
    // These use none of the object's data.
public slots:
    // Filled contour mask: 11 on and inside a contour of at least 21 pixels, else all 0. The
    // caller releases the 400 rows and then the array (delete[]).
    quint8 **coupe1zonesV2(resultSnake *mRSnake);
    // The contour with every distance to its centroid divided by value; pixels that land on an
    // earlier one are dropped.
    resultSnake reduceResultSnake(resultSnake *originalSnake, float value);
    // Zone map of nbzones (0 collar, 2, 3, 4, 6 or 9; any other value: the bordered copy of
    // maskDent). The caller releases it as for coupe1zonesV2.
    quint8 **coupeOrientable(quint8 **maskDent, resultSnake *mResultSnake, int nbzones, quint8 **zoneDetourage);
    // Orientation code: 0 when band 1 lies at the first end (maxX, maxY), 2 at the last end.
    int detectionSensDent(int maxX, int maxY, int minX, int minY, float a, int **MedianePerpendiculaire, bool estDroit,
                          quint8 **zoneDetourage);
    // Collar map (11 and 0) into output: the band along the outline at the band-1 end.
    void detectionColier(int maxX, int maxY, int minX, int minY, float a, int **MedianePerpendiculaire, bool estDroit,
                         resultSnake *mResultSnake, quint8 **output, quint8 **zoneDetourage, quint8 **maskDent);
    // The cuts work in place on the bordered copy of the tooth mask (tooth pixels 255).
    void coupe2zones(int **mediane, int **medianePerpendiculaire, quint8 **output, bool estDroite, uint firstPointX,
                     uint firstPointY, uint lastPointX, uint lastPointY, float a, quint8 **zoneDetourage);
    void coupe3zones(int **mediane, int **medianePerpendiculaire, quint8 **output, bool estDroite, uint firstPointX,
                     uint firstPointY, uint lastPointX, uint lastPointY, float a, quint8 **zoneDetourage);
    // mResultSnake, baryX and baryY are not used.
    void coupe4zones(resultSnake *mResultSnake, int **mediane, int **medianePerpendiculaire, quint8 **output,
                     uint baryX, uint baryY, bool estDroite, uint firstPointX, uint firstPointY, uint lastPointX,
                     uint lastPointY, float a, quint8 **zoneDetourage);
    void coupe6zones(int **mediane, int **medianePerpendiculaire, quint8 **output, bool estDroite, uint firstPointX,
                     uint firstPointY, uint lastPointX, uint lastPointY, float a, quint8 **zoneDetourage);
    // The lane width comes from the contour's extent in x.
    void coupe9zones(resultSnake *mResultSnake, int **mediane, int **medianePerpendiculaire, quint8 **output,
                     bool estDroite, uint firstPointX, uint firstPointY, uint lastPointX, uint lastPointY, float a,
                     quint8 **zoneDetourage);

public:
    // (end of section)

    // ---- Zone shrinking, zoning validity and translucency maps (image_translucency.cpp)
    // Zone maps are those of the zoning section. Pictures are 400 x 400 with pixel (x, y) at
    // entry [x][y] of every mask and map; other sizes are not served (the call does nothing).
    // These use none of the object's data.
public slots:
    // Redraws every zone (codes 11 to 33) scaled by 100 / zoomFactor about the centre of its
    // outline; everything else becomes 0. Always true; a zoomFactor of 0 or below leaves the
    // map as it was.
    bool ReduceZones(quint8 **maskZones, int zoomFactor);
    // Which zonings the measurement supports: one zone, three zones, nine zones, multi-zone.
    // mask is the tooth mask (255 on and inside the contour), zoneGencive the gum mask (0 gum).
    QList<bool> getZonageValide(resultSnake *snake, quint8 **mask, quint8 **zoneGencive);
    // Translucency picture of the tooth (mask non-zero) in six grey levels, white where the
    // tooth is not translucent and outside it. seuil 0 is neutral; larger values grey more.
    void toIntensity(double seuil, QImage *photoDent, quint8 **mask, QImage *outputTrans);
    // Clears (0) in zoneDetourage the dark pixels (grey 109 or less) on edges sharper than
    // step per cent of the picture's sharpest edge that is not next to a bright pixel.
    void deleteGradient(QImage *im, quint8 **zoneDetourage, int step);
    // Border pixels of the 255 region of a mask (outermost rows and columns count as outside),
    // x ascending, then y.
    QList<QPoint> getSnakePoints(quint8 **mask);
    // Warps transluRef from the contour snakeDent onto the border of mask2 (255 inside),
    // both mirrored by inverse (-2 both axes, -1 y flipped, 2 x flipped, other: unchanged),
    // into source. source stays as it was when either outline is empty, and turns white when
    // the warp cannot trace an outline.
    void generateCustomTransluMap(QImage *source, QImage *transluRef, resultSnake *snakeDent, quint8 **mask2,
                                  int inverse);

public:
    // (end of section)

    // ---- Discrete shade map picture and scale legends (image_shademap.cpp)
    // Zoning pictures are drawn in map orientation (pixel (x, y) is entry [x][y]) and mirrored
    // left to right by their callers, so their labels are written reversed in the mirror-image
    // face "backwards". Labels are worked out as a list first, then painted.
public slots:
    // Discrete shade map of one zoning. returnImage (expected 400 x 400) becomes a copy of
    // imageDent; nbZones 0 (one zone), 2 (three zones) or 5 (nine zones) writes the name of each
    // zone's shade at the zone's centre, 6 (multi-zone) paints the tooth inside the contour in
    // each pixel's scale colour, any other value leaves the plain picture. Old format
    // (isIntensity false): carteTeinte is refilled with the continuous map first, whatever the
    // mode, and a zone takes its most frequent shade. New format: a zone takes the shade matched
    // on its mean bands corrected for the gum; only multi-zone fills carteTeinte. False when a
    // zone of the zoning (or, old format, the collar) holds no pixel: then no label is drawn.
    bool carteTeinteDiscretes(quint8 carteTeinte[400][400], shade_guide shadeGuide, int nbZones,
                              resultSnake *mResultSnake, QImage *imageDent, quint8 **snakeMask, quint8 **zonGencive,
                              QImage *returnImage, QList<quint16 **> lambdas, int moyennage, bool isIntensity,
                              int *vecteurGencive, int **carteCoef);
    // Position of the largest value, the first among equals; 0 when none is above 0.
    int maxValue(QVector<int> values);
    // Shade scale: one 60 x 20 cell per shown shade in its scale colour with its name, 21 cells
    // a column. "Vita classical" loaded in the new format hides its first three shades; loaded
    // in the old format its shades take the scale colours from position 3 on.
    QImage generationEchelleTeinte(shade_guide shadeGuide);
    // Translucency scale, 40 x 260: the six grey levels of the translucency picture, "0" at the
    // white top and "100\n%" at the black bottom.
    QImage generationEchelleTranslu();
    // A 40 x 350 fully transparent scale, for views without one.
    QImage generationEchelleTransparent();

public:
    // One label of a zoning picture: the text as painted (the name already reversed) and where.
    struct ZoneLabel
    {
        quint8 zone = 0; // zone code
        int shade = 0;   // shade index it names
        QString text;    // as painted
        QPoint baseline; // start of the baseline, used when box is empty
        QRect box;       // when not empty: the text is centred in it
    };
    struct ZoneLabelStyle
    {
        QColor pen;
        int pointSize;
        bool antialiased;
    };
    // Pixel statistics of one zone. Old format: histogram of the continuous map's shades; new
    // format: raw and gum-corrected (normalised to a band sum of 6000) band sums.
    struct ZoneTally
    {
        quint8 zone = 0;
        quint32 count = 0;
        quint32 sumX = 0;
        quint32 sumY = 0;
        QVector<int> histogram;
        qint64 raw[6] = {0, 0, 0, 0, 0, 0};
        qint64 corrected[6] = {0, 0, 0, 0, 0, 0};
        QPoint centroid() const; // truncated means of x and y; (0, 0) without pixels
    };

    // The discrete map's labels: black, 13 points, not antialiased.
    static ZoneLabelStyle discreteLabelStyle();
    // The text reversed by 16-bit units, as labels of mirrored pictures are written.
    static QString mirroredLabelText(const QString &text);
    // Where a label of chars characters starts its baseline for a zone centred on centroid:
    // half the text's nominal width to the left (13 points a character).
    static QPoint discreteLabelBaseline(QPoint centroid, int chars);
    // Paints the labels in "backwards" bold with the given style, in list order.
    static void paintZoneLabels(QImage *picture, const ZoneLabelStyle &style, const QList<ZoneLabel> &labels);
    // Tallies of the zones codes (one per code, in that order) over zoneMap. Old format reads
    // the shade of each pixel from carteTeinte; new format reads the six bands and the gum shift
    // of carteCoef and vecteurGencive. The pixels whose six bands sum to 0 count with divisor 1;
    // their number (over the zone pixels, or over the whole picture with countWholePicture) is
    // added to *zeroSumPixels when given.
    QVector<ZoneTally> tallyZones(quint8 **zoneMap, const QVector<quint8> &codes, quint8 carteTeinte[400][400],
                                  const shade_guide &shadeGuide, const QList<quint16 **> &lambdas, bool isIntensity,
                                  int *vecteurGencive, int **carteCoef, bool countWholePicture, qint64 *zeroSumPixels);
    // The shade a tally names: its most frequent shade (old format) or the shade matched on its
    // mean bands (new format). 0 for a zone without pixels.
    int zoneShade(const ZoneTally &tally, const shade_guide &shadeGuide, bool isIntensity);
    // Labels of the zoning nbZones (0, 2 or 5) at the zone centroids, in drawing order, from an
    // old-format carteTeinte that is already filled. False (and no label) when a zone or, in the
    // old format, the collar holds no pixel; true and no label for any other mode.
    bool discreteZoneLabels(quint8 carteTeinte[400][400], const shade_guide &shadeGuide, int nbZones,
                            resultSnake *mResultSnake, quint8 **snakeMask, quint8 **zonGencive,
                            const QList<quint16 **> &lambdas, bool isIntensity, int *vecteurGencive, int **carteCoef,
                            QList<ZoneLabel> *labels);

public:
    // (end of section)

    // ---- Order preview picture (image_preview.cpp)
    // The shades of the measured tooth, zone by zone, written into the stock drawing of the
    // production tooth (":/maskExigenceDent/images/maskExigenceDent/<n>/<n>-<level + 1>.png").
    // The picture is drawn in map orientation and mirrored left to right by its caller, so its
    // labels are written reversed in "backwards".
public slots:
    // Preview of tooth idDent (a value above 100 is reduced by 100) at requirement level
    // exigence (0 one zone, 1 three, 2 nine), 400 x 400 RGB32. carteTeinte is refilled with the
    // continuous shade map (block size 4) on every path; numeroZonesDent and numeroTeinteZoneDent
    // get each pixel's template zone code (255 none) and that zone's shade index (0 none). Nine
    // zones with inversion 2 or -1 swap the outer columns' shades. typeTranslu non-zero lays
    // transluDent over the white of the drawing, except its opaque white and opaque blue pixels.
    // The error picture ":/Icon/icon/image_erreur.png" when a zone of the level (or, new format,
    // the collar) holds no pixel, when the inputs are missing or the template cannot be read.
    QImage buildPreviewImage(quint8 idDent, quint8 exigence, quint8 typeTranslu, shade_guide shadeGuide,
                             resultSnake *snake, quint8 **mask, quint8 **zoneGencive, QImage *transluDent,
                             QList<quint16 **> lambdas, quint8 numeroZonesDent[400][400],
                             quint8 numeroTeinteZoneDent[400][400], quint8 carteTeinte[400][400], int inversion,
                             bool isIntensity, int *vecteurGencive, int **carteCoef);
    // The text with its 16-bit units in reverse order.
    QString reveseString(QString OriginalString);

public:
    // (end of section)

    // ---- Colour and gum routines ------------------------------------------------------------
    // These use none of the object's data: any instance serves, and they may run on several
    // threads at once. Defined in image_routines.cpp.

    // CIE L*a*b* of an 8-bit sRGB colour (white X 94.811, Y 100, Z 107.304) in integer
    // arithmetic; L, a and b come out multiplied by about 1163 (value * 10 / 1163 gives tenths).
    Q_INVOKABLE void RGB2LAB(uint R, uint G, uint B, int *L, int *a, int *b) const;
    // A (thousandths of T, 0 to 1000) to the power 2.4, about T^2.4 * 15,773,925.
    Q_INVOKABLE uint calcul_puissance_2v4(uint A) const;
    // Integer cube root by Newton steps from 600.
    Q_INVOKABLE uint calcul_racine_cubique(uint A) const;

    // Five-point mean of every inner sample of a plane, in place; the outer rows and columns stay.
    static void fastBlur16bit(quint16 **plane);

    // Gum shift of one pixel's six bands: coef is the pixel's gum coefficient, intensity the mean
    // of its six bands. Six zeros when the gum vector gives nothing to correct.
    void traitement_decalage_courbe_gencive_Intensite(int coef, int *vecteurGencive, int intensity, int *out) const;
    // Gum coefficient per pixel (mask 255 = tooth); all 0 when the gum vector is all 0.
    void calcul_Carte_Coef(quint8 **mask, int *vecteurGencive, QList<quint16 **> lambdas, int **carteCoef) const;
    // Six band means over the gum (mask 0); all 0 with 5000 gum pixels or fewer.
    void calcul_vecteur_gencive(int *vecteurGencive, QList<quint16 **> lambdas, quint8 **mask) const;
};

#endif // IMAGE_H
