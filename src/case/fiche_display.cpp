/*
 * Turns a stored measurement into the pictures of the analysis view and keeps the chosen shade
 * guide in step with them. constructData() decodes the record into m_decoded and takes over the
 * guide, scales and zones found there; the translucency picture and the raw coefficient map wait
 * until they are first asked for. The display commands build a picture, mirror it left to right
 * and set it as the scene's background. Zone maps go through drawZoneMap(), which also fills
 * carteTeinte, the map that clicks on the view are looked up in. teintierIndex and nbZones carry
 * the user's choice from one redraw to the next.
 */
#include "fiche.h"

#include "colortools.h"
#include "fiche_form.h"
#include "image.h"
#include "poolconnection.h"
#include "sql_tools.h"
#include "utilisateur.h"

#include <QCoreApplication>
#include <QGraphicsView>
#include <QMenu>
#include <QPainter>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr QRgb kContourGrey = 0xFF464646u;

// Writes the contour straight into the picture's pixels, in unmirrored coordinates, so callers
// paint before they mirror. Points beyond the right or bottom edge are skipped.
void paintContour(QImage* picture, const resultSnake* contour, QRgb colour)
{
    const int n = Analysis::contourPixels(contour);
    for (int i = 0; i < n; ++i) {
        const snakePixel& p = contour->points[i];
        if (p.x < picture->width() && p.y < picture->height())
            picture->setPixel(p.x, p.y, colour);
    }
}

} // namespace

// ---- Decoding ------------------------------------------------------------------------------

void fiche::constructData()
{
    // The default guide key is read here and, when replaced, written back by this job alone:
    // the interface thread leaves the user object alone while the window loads.
    const QString key = user ? user->teintier : QString();
    // A second decoding of the same record works from the decompressed columns.
    if (m_columns.carteDent.isEmpty()) {
        // Level 1 favours speed over size, which suits a column that is emptied again as soon as
        // the decoding is over.
        const QByteArray planes = spectralData();
        if (!planes.isEmpty())
            m_columns.carteDent = qCompress(planes, 1);
    }
    if (m_columns.photoDent.isEmpty() && !photo_dent.isEmpty())
        m_columns.photoDent = qCompress(photo_dent, 1);
    analyse->decodeMeasurement(m_columns, m_decoded.get(), image::DecodeMode::CaseWindow, key);
    DecodedMeasurement& d = *m_decoded;
    m_ecartMapGuide = -1;
    d.translucency = QImage();
    m_translucencyPending = true;

    // The displayed copy shares the picture until brightness and contrast change it.
    imageAffichee = *imageDent;
#ifdef __GLIBC__
    // The decoding's working buffers (planes column, L*a*b* table, blurred copies) were freed
    // between the pictures it keeps: their pages go back to the system instead of staying
    // with the window's process as unused heap.
    malloc_trim(0);
#endif
    // The stored blobs were needed for the decoding only. The spectral samples now live in the
    // planes (extracted unchanged from a whole column): their second copy goes.
    m_columns.carteDent.clear();
    m_columns.photoDent.clear();
    // Only a column of exactly this size is dropped. m_planesHeld records that the samples must
    // from now on be taken from the planes, because carte_dent is empty.
    if (carte_dent.size() == Analysis::PlanesBlobSize) {
        m_planesHeld = true;
        carte_dent = QByteArray();
    }
    // A newer record's shade operations read its raw planes; the normalised ones are derived
    // from them pixel by pixel, again when something asks for them.
    if (isIntensityLambdas) {
        // The callback keeps a pointer to lambdasBrutes, so that member must still hold its planes
        // whenever the normalised ones are rebuilt. The bands are copied over first and the six
        // values of each pixel are then normalised together, which leaves the raw planes as the
        // source for the next rebuild.
        lambdas.releaseUntilUsed([raw = &lambdasBrutes](SpectralPlanes& planes) {
            for (int k = 0; k < Analysis::Bands; ++k)
                planes.band(k) = raw->band(k);
            QList<quint16**> p = planes.list();
            for (int x = 0; x < Analysis::Size; ++x)
                for (int y = 0; y < Analysis::Size; ++y)
                    ColorTools::spectrumNormalisation(p[0][x][y], p[1][x][y], p[2][x][y],
                                                      p[3][x][y], p[4][x][y], p[5][x][y]);
        });
    }
    // Emptied before the early return, so a record without a contour does not keep the zones of an
    // earlier decoding. Its guide index and scales stay as they were.
    zonagesValides.clear();
    if (d.contour.nbPixels == 0)
        return;

    echelleTranslu = d.echelleTranslu;
    zonagesValides = d.zonagesValides;
    // A negative index means the decoding settled on no guide; the current index and its scale
    // then stay.
    if (d.teintierIndex >= 0) {
        teintierIndex = d.teintierIndex;
        echelleTeinte = d.echelleTeinte;
        if (d.defaultGuideReplaced && user) {
            user->teintier = d.defaultGuideKey;
            PoolConnections pool(sqlTools);
            sqlTools->updateUserTeintier(uint(user->idUtilisateur), d.defaultGuideKey);
        }
    }
    // For these records the vector found by the decoding becomes the member that drawZoneMap() and
    // calcul_Carte_Coef() read.
    if (isIntensityLambdas)
        std::copy(d.vecteurGencive, d.vecteurGencive + Analysis::Bands, vecteurGencive);
}

// Builds the picture on the first call after a decoding and returns the kept one afterwards. The
// flag decides, not the image, so even a null result is not computed twice. The reference points
// into m_decoded, and the next constructData() empties the image behind it.
const QImage& fiche::translucencyPicture()
{
    DecodedMeasurement& d = *m_decoded;
    if (m_translucencyPending) {
        d.translucency = analyse->translucencyPicture(d);
        m_translucencyPending = false;
    }
    return d.translucency;
}

// Computed once and kept in m_decoded. It works from the decoding's own mask, gum vector and raw
// planes, not from the members of the same purpose. For a record that is not in the new format the
// map stays as Map400 constructs it.
const Map400& fiche::carteCoefBrute()
{
    DecodedMeasurement& d = *m_decoded;
    if (!d.carteCoefRaw) {
        d.carteCoefRaw = std::make_unique<Map400>();
        if (d.newFormat)
            analyse->calcul_Carte_Coef(d.maskDent, d.vecteurGencive, d.rawPlanes.list(),
                                       *d.carteCoefRaw);
    }
    return *d.carteCoefRaw;
}

// Leaves its result in the member vecteurGencive, which calcul_Carte_Coef() takes as input: after
// a change of mask, call this one first.
void fiche::calcul_vecteur_gencive(quint8** mask)
{
    analyse->calcul_vecteur_gencive(vecteurGencive, lambdas.list(), mask);
}

void fiche::calcul_Carte_Coef(quint8** mask, quint16** b1, quint16** b2, quint16** b5, quint16** b6,
                              int** out)
{
    // Only bands 1, 2, 5 and 6 enter the coefficient; 3 and 4 just fill their places.
    analyse->calcul_Carte_Coef(mask, vecteurGencive, QList<quint16**>{b1, b2, b1, b2, b5, b6}, out);
}

// ---- The analysis view -----------------------------------------------------------------------

void fiche::showLegend(const QImage& legend)
{
    QLabel* l = ui->labelEchelle;
    // A null legend clears the label, so the scale of the previous view does not stay beside a
    // picture it does not describe.
    if (legend.isNull()) {
        l->setPixmap(QPixmap());
        return;
    }
    l->setPixmap(QPixmap::fromImage(legend).scaled(l->size(), Qt::KeepAspectRatio,
                                                   Qt::SmoothTransformation));
}

void fiche::setSceneBackground(const QImage& picture)
{
    scene->setBackgroundBrush(QBrush(QPixmap::fromImage(picture)));
}

// Reads back what setSceneBackground() stored, so the result is mirrored like the display. RGB32
// gives callers one pixel layout whatever the brush held; without a texture the image is null.
QImage fiche::viewBackground() const
{
    return scene->backgroundBrush().textureImage().convertToFormat(QImage::Format_RGB32);
}

// Only hides. An item whose button is checked is left as it is, so showing it is up to the tool
// itself.
void fiche::applyToolItemRule()
{
    if (!ui->butMeasuring->isChecked())
        measureLine->hide();
    if (!ui->butEcartsTeinte->isChecked())
        ecartRect->hide();
}

// Returns null when teintierIndex is outside the list, so each caller has to test it. The pointer
// leads into analyse->teintiers and must not be kept across a change of that list.
const shade_guide* fiche::selectedGuide() const
{
    if (teintierIndex < 0 || teintierIndex >= analyse->teintiers.size())
        return nullptr;
    return &analyse->teintiers[teintierIndex];
}

void fiche::setCommandeImage(bool drawBorder)
{
    ui->gbTeintier->hide();
    // A deep copy, because the colour correction works on the picture in place and imageBayer has
    // to stay uncorrected for the next redraw.
    QImage picture = imageBayer->copy();
    analyse->ApplyCCM(&picture);
    if (drawBorder)
        paintContour(&picture, contour, 0xFF000000u);
    setSceneBackground(picture.mirrored(true, false));
    showLegend(echelleTransparente);
}

// Draws the map into output, unmirrored, and returns the mirrored copy for display. With a guide
// it also rewrites carteTeinte, which getShadeColor() and multizoneShadeSelect() read later.
// Without one, output is just the corrected picture and carteTeinte keeps its former content.
QImage fiche::drawZoneMap(int mode, QImage* output)
{
    QImage corrected = imageBayer->copy();
    analyse->ApplyCCM(&corrected);
    const shade_guide* guide = selectedGuide();
    if (guide) {
        analyse->carteTeinteDiscretes(carteTeinte.grid(), *guide, mode, contour, &corrected,
                                      maskDent, zoneGencive, output,
                                      isIntensityLambdas ? lambdasBrutes.list() : lambdas.list(),
                                      m_moyennage, isIntensityLambdas, vecteurGencive, carteCoef);
    } else {
        *output = corrected;
    }
    // Mode 6, the multizone map, is the one shown without the grey outline.
    if (mode != 6)
        paintContour(output, contour, kContourGrey);
    return output->mirrored(true, false);
}

void fiche::setCommandeZonage()
{
    const shade_guide* guide = selectedGuide();
    ui->gbTeintier->setTitle(guide ? guide->name : QString());
    ui->gbTeintier->show();
    // The map is drawn for the view only: the scene keeps its mirrored copy, and imageZonage
    // stays the shared blank picture instead of holding a second one.
    if (contour->nbPixels == 0) {
        // Without a contour there is nothing to divide into zones; the return also leaves the zone
        // buttons and the legend untouched.
        setSceneBackground(QImage(QStringLiteral(":/Icon/icon/image_erreur.png")));
        return;
    }
    // A redraw can also come from a change of guide or of averaging, so the button is set from
    // nbZones here and not only by the click.
    switch (nbZones) {
    case 0:
        ui->but1zone->setChecked(true);
        break;
    case 2:
        ui->but3zones->setChecked(true);
        break;
    case 5:
        ui->but9zones->setChecked(true);
        break;
    case 6:
        ui->butMultizone->setChecked(true);
        break;
    default:
        break;
    }
    {
        QImage drawn(Analysis::Size, Analysis::Size, QImage::Format_RGB32);
        setSceneBackground(drawZoneMap(nbZones, &drawn));
    }

    const bool shadeLegend = ui->butMultizone->isChecked() || ui->butEcartsTeinte->isChecked()
                             || ui->but1zone->isChecked() || ui->but3zones->isChecked()
                             || ui->but9zones->isChecked();
    // Translucency wins over the shade scale when both conditions hold; the transparent scale is
    // what remains when neither does.
    showLegend(ui->butTranslu->isChecked() ? echelleTranslu
               : shadeLegend               ? echelleTeinte
                                           : echelleTransparente);
    // Lets the new picture be painted before the caller goes on. Other slots may run in here, so
    // callers should read shared state such as the selected guide again afterwards.
    QCoreApplication::processEvents();
}

// nbZones is a mode code, not a number of zones: 0 stands for one zone, 2 for three, 5 for nine
// and 6 for multizone. The same code is handed to drawZoneMap().
void fiche::change1zone()
{
    nbZones = 0;
    setCommandeZonage();
}

void fiche::change3zones()
{
    nbZones = 2;
    setCommandeZonage();
}

void fiche::change9zones()
{
    nbZones = 5;
    setCommandeZonage();
}

void fiche::changeMultizone()
{
    nbZones = 6;
    setCommandeZonage();
}

void fiche::setCommandeTranslucidite()
{
    ui->butImage->setChecked(true);
    ui->swColorTools->setCurrentIndex(0);
    ui->gbTeintier->setTitle(QString());
    ui->gbTeintier->show();
    setSceneBackground(translucencyPicture().mirrored(true, false));
    showLegend(echelleTranslu);
}

void fiche::toolChanged()
{
    applyToolItemRule();
}

void fiche::classicToolSelected()
{
    ui->swColorTools->setCurrentIndex(0);
    ui->tbDummy->setChecked(true);
    // Comes after the button change because it reads the checked state of the tool buttons.
    applyToolItemRule();
}

void fiche::redrawAverageDial(int value)
{
    // Dial steps become even widths, with 1 in place of 0: 0 gives 1, 1 gives 2, 3 gives 6. The
    // redraw then passes the value to the map.
    m_moyennage = value == 0 ? 1 : value * 2;
    ui->labAvgMultizone->setText(QString::number(m_moyennage));
    setCommandeZonage();
}

// ---- Shade guides -----------------------------------------------------------------------------

void fiche::buildTeintierMenu()
{
    QMenu* old = ui->tbSelectTeintier->menu();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("teintierMenu"));
    for (int i = 0; i < analyse->teintiers.size(); ++i) {
        const shade_guide& g = analyse->teintiers[i];
        // Skipped guides still use up their index, so an entry's number is its place in
        // analyse->teintiers and not in the menu. With guide 1 left out, the entries are numbered
        // 0, 2, 3.
        if (g.name.contains(QLatin1String("Bleachedguide")))
            continue;
        QAction* a = menu->addAction(g.name);
        a->setCheckable(false);
        a->setObjectName(QStringLiteral("selectTeintier_") + QString::number(i));
        QObject::connect(a, &QAction::triggered, this, &fiche::changePoudre);
    }
    ui->tbSelectTeintier->setMenu(menu);
    // Deleted only after the button has its new menu. The button does not own its menus, so the
    // old one would otherwise live as long as the window.
    delete old;
}

void fiche::changePoudre()
{
    ui->labMultiZoneShadeClicked->setText(QString());
    ui->labMultiZoneShadeClicked->setStyleSheet(QString());
    const QObject* entry = sender();
    if (entry) {
        // The guide index travels in the action's object name: "selectTeintier_4" splits into two
        // parts and the second gives 4. Called without a sender, the slot redraws with the current
        // guide.
        const QStringList parts = entry->objectName().split(QLatin1Char('_'));
        if (parts.size() >= 2)
            teintierIndex = parts[1].toInt();
    }
    setCommandeZonage();
    const shade_guide* guide = selectedGuide();
    if (guide) {
        // setCommandeZonage() has just shown the scale of the previous guide, so the new one is
        // generated and shown after it.
        echelleTeinte = analyse->generationEchelleTeinte(*guide);
        showLegend(echelleTeinte);
    }
    if (dentProduction != 0) {
        if (exigence == 2)
            setCommandePreviewQualiteC();
        else if (exigence == 1)
            setCommandePreviewQualiteB();
        else
            setCommandePreviewQualiteA();
    }
    if (guide && user) {
        // Name and second header together form the key that constructData() hands to the decoding
        // as the default guide.
        const QString key = guide->name + guide->secondHeader;
        user->teintier = key;
        sqlTools->updateUserTeintier(uint(user->idUtilisateur), key);
    }
    ui->tbDummy->setChecked(true);
    ui->gbTeintier->setTitle(guide ? guide->name : QString());
    applyToolItemRule();
}

// x and y are view coordinates. The view is mirrored but carteTeinte is not, hence column Size - 1
// - x: the view's left edge, x = 0, reads the map's last column. Positions outside are clamped to
// the nearest edge.
QColor fiche::getShadeColor(int x, int y) const
{
    x = qBound(0, x, Analysis::Size - 1);
    y = qBound(0, y, Analysis::Size - 1);
    int s = carteTeinte.at(Analysis::Size - 1 - x, y);
    const shade_guide* guide = selectedGuide();
    // The old format of this guide numbers its shades three lower than the colour scale does, so
    // map value 0 takes colour 3.
    if (guide && guide->name == QLatin1String("Vita classical") && !guide->newFormat)
        s += 3;
    return QColor::fromRgba(shade_guide::echelleCouleur(s));
}

void fiche::multizoneShadeSelect(int x, int y)
{
    x = qBound(0, x, Analysis::Size - 1);
    y = qBound(0, y, Analysis::Size - 1);
    QLabel* l = ui->labMultiZoneShadeClicked;
    const shade_guide* guide = selectedGuide();
    // Outside the tooth mask, or without a guide, the label is emptied so that it does not keep
    // the shade of an earlier click.
    if (maskDent.at(Analysis::Size - 1 - x, y) == 0 || !guide) {
        l->setText(QString());
        l->setStyleSheet(QString());
        return;
    }
    const int s = carteTeinte.at(Analysis::Size - 1 - x, y);
    const QColor c = getShadeColor(x, y);
    const QColor t = ColorTools::getCorrespondingColor(c);
    l->setTextFormat(Qt::PlainText);
    // The name is looked up with the unshifted map value; the offset in getShadeColor() concerns
    // the colour alone. A value past the end of the list leaves the text empty.
    l->setText(s < guide->shades.size() ? guide->shades[s].name : QString());
    l->setStyleSheet(QStringLiteral("background-color: rgb(%1, %2, %3);color: rgb(%4, %5, %6);")
                         .arg(c.red())
                         .arg(c.green())
                         .arg(c.blue())
                         .arg(t.red())
                         .arg(t.green())
                         .arg(t.blue()));
}

// Gives the mirrored map for a mode without touching the view or nbZones. It does overwrite
// carteTeinte, so later clicks are answered from this mode's map.
QImage fiche::calculateZonage(int mode)
{
    QImage output(Analysis::Size, Analysis::Size, QImage::Format_RGB32);
    return drawZoneMap(mode, &output);
}
