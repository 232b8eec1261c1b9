/*
 * Runs the tools on the analysis picture: measuring a distance, adjusting brightness and contrast,
 * retouching the contour, and setting the colour of a small square against a shade guide.
 * eventFilter hands the viewport's mouse events to handleViewPointer, which picks the tool by the
 * checked button and keeps the square's two corners in ecartRectCoords. calculateEcartTeinte reads
 * those corners through getEcartTeinteRectangle, averages the pixels inside and fills the labels
 * and gauges. The picture is shown mirrored left to right, so a view x becomes row Size - 1 - x in
 * the maps, while y is used unchanged.
 */
#include "fiche.h"

#include "analysistypes.h"
#include "decimaltext.h"
#include "fiche_form.h"
#include "image.h"
#include "sliderimage.h"
#include "snakebuilder.h"
#include "sql_tools.h"

#include <QCursor>
#include <QEvent>
#include <QGraphicsView>
#include <QLineF>
#include <QMouseEvent>

#include <cmath>

namespace {

// With these two factors a line of 200 pixels gives 8.5 mm, or 0.33 inch once rounded to two
// decimals.
constexpr double kMillimetresPerPixel = 0.0425;
constexpr double kInchesPerMillimetre = 0.03937;

} // namespace

// ---- Pointer events ---------------------------------------------------------------------------

// Events of the window itself and of the analysis view's viewport. Every event goes on to its
// target except a close request: it becomes a request to the main window, which deletes the
// window, and is consumed so that the widget's own close handling cannot accept it again.
bool fiche::eventFilter(QObject* watched, QEvent* event)
{
    // A close is refused in every state, loading included: the main window does the deletion.
    if (event->type() == QEvent::Close) {
        closeFiche();
        event->ignore();
        return true;
    }
    // While the case loads or the window is hidden, events still reach their target but start no
    // tool.
    if (isLoading || !isVisible())
        return false;
    // No return is needed here: the window is not the viewport, so the next test passes the resize
    // on to its normal handling.
    if (watched == this && event->type() == QEvent::Resize)
        resizeImages();
    if (watched != ui->imageCommande->viewport())
        return false;

    const QEvent::Type t = event->type();
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        handleViewPointer(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::Enter:
        if (ui->butMeasuring->isChecked())
            setCursor(Qt::CrossCursor);
        break;
    case QEvent::Leave:
        setCursor(Qt::ArrowCursor);
        break;
    // Paint events must leave through this branch. The scene update below schedules a repaint, so
    // letting them reach it would make each repaint ask for the next one.
    default:
        return false;
    }
    scene->update();
    return false;
}

void fiche::handleViewPointer(QMouseEvent* me)
{
    // Rounds to the nearest pixel, also left of or above the view: -0.6 gives -1, where a plain
    // cast would give 0. The point itself is not clamped; getEcartTeinteRectangle refuses corners
    // too near the border.
    const QPoint p(int(std::floor(me->localPos().x() + 0.5)),
                   int(std::floor(me->localPos().y() + 0.5)));
    // The clamped pair serves the mask lookup and the multizone tool, because a drag can deliver
    // positions outside the viewport.
    const int x = qBound(0, p.x(), Analysis::Size - 1);
    const int y = qBound(0, p.y(), Analysis::Size - 1);
    const bool inside = maskDent.at(Analysis::Size - 1 - x, y) != 0;
    // An exact comparison: holding a second button together with the left one does not count as a
    // drag.
    const bool leftOnly = me->buttons() == Qt::LeftButton;
    const bool ecart = ui->butEcartsTeinte->isChecked();

    switch (me->type()) {
    case QEvent::MouseButtonPress:
        // A new press on the tooth releases a locked square. A press outside the mask leaves the
        // lock flag as it is.
        if (inside)
            ecartRectDefined = false;
        // The release tests this flag and not the button, so a line begun here is finished even if
        // the tool was switched off in between.
        measuring = ui->butMeasuring->isChecked();
        if (measuring) {
            measureLine->show();
            // Both ends start on the press point, so a click without a move measures zero.
            measureLine->setLine(QLineF(p, p));
        } else if (ecart) {
            ecartRect->setVisible(inside);
            if (!inside) {
                // A corner of -1 is refused by getEcartTeinteRectangle, so nothing is computed
                // until a later event on the tooth sets valid corners.
                ecartRectCoords[0] = -1;
                ecartRectCoords[1] = -1;
            } else {
                ecartRectCoords[0] = ecartRectCoords[2] = p.x();
                ecartRectCoords[1] = ecartRectCoords[3] = p.y();
            }
        }
        break;
    case QEvent::MouseButtonRelease:
        if (measuring) {
            measuring = false;
            showMeasuredDistance();
        } else if (ecart) {
            if (!inside) {
                resetToolEcartTeinte();
            } else {
                ecartRectCoords[2] = p.x();
                ecartRectCoords[3] = p.y();
                calculateEcartTeinte();
                // A real drag locks the square in place. After a plain click both corners are
                // equal, the flag stays off and the square goes on following the pointer.
                if (ecartRectCoords[2] != ecartRectCoords[0]
                    || ecartRectCoords[3] != ecartRectCoords[1])
                    ecartRectDefined = true;
            }
        } else if (ui->butMultizone->isChecked()) {
            multizoneShadeSelect(x, y);
        }
        break;
    case QEvent::MouseButtonDblClick:
        // Locks the square without a drag. The release that ends the double click finds equal
        // corners and does not change the flag.
        if (inside && ecart)
            ecartRectDefined = true;
        break;
    case QEvent::MouseMove:
        if (ui->butMeasuring->isChecked() && measuring) {
            QLineF l = measureLine->line();
            l.setP2(p);
            measureLine->setLine(l);
        } else if (ecart) {
            // Inside the mask there are three cases: a left drag moves the second corner, a locked
            // square is computed again where it stands, and an unlocked one follows the pointer
            // with both corners on it. The last case yields the smallest square, 4 pixels wide,
            // which is the size compared with the guide.
            if (inside && leftOnly) {
                ecartRectCoords[2] = p.x();
                ecartRectCoords[3] = p.y();
                calculateEcartTeinte();
                ecartRect->show();
                setCursor(ecartRectDefined ? Qt::ArrowCursor : Qt::BlankCursor);
            } else if (inside && ecartRectDefined) {
                calculateEcartTeinte();
                ecartRect->show();
                setCursor(Qt::ArrowCursor);
            } else if (inside) {
                ecartRectCoords[0] = ecartRectCoords[2] = p.x();
                ecartRectCoords[1] = ecartRectCoords[3] = p.y();
                calculateEcartTeinte();
                ecartRect->show();
                setCursor(Qt::BlankCursor);
            } else {
                // Leaving the tooth during a drag clears the results. Without the button the last
                // square and its values stay on screen.
                if (leftOnly)
                    resetToolEcartTeinte();
                setCursor(Qt::ArrowCursor);
            }
        } else if (ui->butMultizone->isChecked() && leftOnly) {
            multizoneShadeSelect(x, y);
        }
        break;
    default:
        break;
    }
}

// ---- Measuring ---------------------------------------------------------------------------------

void fiche::showMeasuredDistance()
{
    // The length is taken in view pixels, so the factor holds as long as the view shows the
    // picture unscaled.
    const double millimetres = measureLine->line().length() * kMillimetresPerPixel;
    if (mesureEnPouces)
        ui->lcdMeasuredDistance->display(
            QString::number(millimetres * kInchesPerMillimetre, 'f', 2));
    else
        ui->lcdMeasuredDistance->display(QString::number(millimetres, 'f', 1));
}

void fiche::measuringSelected()
{
    // Starts again from the tooth picture, which drops any brightness or contrast change left in
    // imageAffichee.
    imageAffichee = imageDent->copy();
    setCommandeImage(false);
    ui->butImage->setChecked(true);
    ui->swColorTools->setCurrentIndex(3);
    ui->lcdMeasuredDistance->display(QStringLiteral("0.0"));
    applyToolItemRule();
}

// ---- Brightness and contrast -------------------------------------------------------------------

void fiche::analyseBlWhSelected()
{
    setCommandeImage(false);
    setBrightnessContrast();
    ui->hsLuminosite->setValue(50);
    ui->hsContraste->setValue(50);
    ui->butImage->setChecked(true);
    ui->swColorTools->setCurrentIndex(2);
    applyToolItemRule();
}

// Each call computes from imageDent and not from the picture on display, so repeated slider moves
// do not add up. The mirroring is applied to the background alone; imageAffichee keeps the
// orientation of the source.
void fiche::setBrightnessContrast()
{
    const ColorTools defaults;
    imageAffichee = defaults.adjustBrightnessAndContrast(imageDent, ui->hsLuminosite->value(),
                                                         ui->hsContraste->value());
    setSceneBackground(imageAffichee.mirrored(true, false));
}

// ---- Contour retouch ---------------------------------------------------------------------------

void fiche::buildContour()
{
    // The contour is edited on a mirrored, colour-corrected copy, so imageBayer itself is not
    // modified.
    QImage picture = imageBayer->mirrored(true, false);
    analyse->ApplyCCM(&picture);
    auto* editor = new snakeBuilder(picture.copy(), zoneDetourage, nullptr);
    editor->setObjectName(QStringLiteral("contourEditor"));
    // The contour has to be read before the editor is deleted below. On acceptance it is stored
    // first and the reload requested afterwards; a cancelled dialog leaves both the stored contour
    // and typeContour alone.
    if (editor->exec() == QDialog::Accepted) {
        typeContour = analyse->serializeResultSnake(editor->contour);
        sqlTools->addContour(idFiche, typeContour);
        emit reloadCurrentFiche(idFiche);
    }
    delete editor;
}

// ---- Shade difference --------------------------------------------------------------------------

void fiche::shadeDifferenceSpaceChanged(bool lch)
{
    // Values of the former colour space are wiped and not converted. New ones appear with the next
    // pointer event that computes the square.
    resetToolEcartTeinte();
    ui->labCIEAC->setText(lch ? tr("c") : tr("a"));
    ui->labCIEBH->setText(lch ? tr("h") : tr("b"));
}

// These labels have a meaning only next to a guide shade, so calculateEcartTeinte hides them for
// squares wider than 4 pixels. The three measured values are not in the list and stay visible.
QList<QLabel*> fiche::comparisonWidgets() const
{
    return {ui->labL,
            ui->labAC,
            ui->labBH,
            ui->labEcartTeinteLMin,
            ui->labEcartTeinteLMax,
            ui->labEcartTeinteAMin,
            ui->labEcartTeinteAMax,
            ui->labEcartTeinteBMin,
            ui->labEcartTeinteBMax,
            ui->labLSlider,
            ui->labASlider,
            ui->labBSlider,
            ui->labToolShade,
            ui->labToolDeltaE,
            ui->labDeltaESlider};
}

void fiche::ecartTeinteSelected()
{
    imageAffichee = imageDent->copy();
    setCommandeImage(true);
    ui->butImage->setChecked(true);
    resetToolEcartTeinte();
    ui->swColorTools->setCurrentIndex(1);
    // Without a selected guide the box keeps an empty title, and the tool still shows the measured
    // values.
    const shade_guide* guide = selectedGuide();
    ui->gbTeintier->setTitle(guide ? guide->name : QString());
    ui->gbTeintier->show();
    showLegend(echelleTeinte);
    for (QLabel* l : {ui->qlCIELLValue, ui->qlCIEACValue, ui->qlCIEBHValue})
        l->setText(QStringLiteral("0.0"));
    applyToolItemRule();
}

// Clears what is displayed, not the state: ecartRectCoords and ecartRectDefined survive, so a
// locked square comes back with the next move over the tooth.
void fiche::resetToolEcartTeinte()
{
    for (QLabel* l : {ui->labLSlider, ui->labASlider, ui->labBSlider, ui->labDeltaESlider})
        l->setPixmap(QPixmap());
    for (QLabel* l : {ui->labToolShade, ui->labToolDeltaE}) {
        l->setStyleSheet(QString());
        l->setText(QString());
    }
    for (QLabel* l : {ui->labL, ui->labAC, ui->labBH, ui->labEcartTeinteLMin,
                      ui->labEcartTeinteLMax, ui->labEcartTeinteAMin, ui->labEcartTeinteAMax,
                      ui->labEcartTeinteBMin, ui->labEcartTeinteBMax})
        l->setText(QString());
    for (QLabel* l : {ui->qlCIELLValue, ui->qlCIEACValue, ui->qlCIEBHValue})
        l->setText(QStringLiteral("0.0"));
    ecartRect->hide();
}

// Turns the two corners into a square of 4 to 20 pixels. The horizontal distance alone sets its
// size; the vertical one only tells whether it extends upwards or downwards.
QRect fiche::getEcartTeinteRectangle() const
{
    int x1 = ecartRectCoords[0], y1 = ecartRectCoords[1], x2 = ecartRectCoords[2],
        y2 = ecartRectCoords[3];
    // A coordinate outside 5 to 394 gives an empty rectangle, over which the caller's loops do not
    // run.
    auto out = [](int v) { return v < 5 || v > 394; };
    if (out(x1) || out(y1) || out(x2) || out(y2))
        return QRect(QPoint(0, 0), QPoint(-1, -1));
    // The width counts both end pixels: from 100 to 150 it is 51, so the second corner is pulled
    // back to 119 and the width becomes 20. A drag to the left is cut at 19 pixels from the press
    // point.
    int w = x2 - x1 + 1;
    if (w >= 21) {
        x2 = x1 + 19;
        w = 20;
    } else if (w <= -19) {
        x2 = x1 - 19;
        w = 18;
    } else if (w < 0) {
        w = -w;
    }
    // The square goes upwards from the press point by one more pixel than downwards: kept as
    // the stored measurements were taken that way.
    const int h = y2 - y1 + 1;
    y2 = h >= 0 ? y1 + w - 1 : y1 - w - 1;
    QRect r = QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized();
    int left = r.left(), top = r.top();
    const int s = qBound(4, r.right() - left + 1, 20);
    // The smallest square is aligned to multiples of 4, the step the guide map is built with, so
    // that it covers one block: a left edge of 103 becomes 100.
    if (s == 4) {
        left = 4 * (left / 4);
        top = 4 * (top / 4);
    }
    return QRect(QPoint(left, top), QPoint(left + s - 1, top + s - 1));
}

// The returned map stays owned by m_ecartMap and is null when no guide is selected. A rebuild
// happens when the map is absent or teintierIndex has changed, and it fills the same storage
// again.
const ShadeMap400* fiche::ecartShadeMap()
{
    const shade_guide* guide = selectedGuide();
    if (!guide)
        return nullptr;
    // The block map depends only on the decoded measurement and the guide: kept per guide.
    if (!m_ecartMap || m_ecartMapGuide != teintierIndex) {
        if (!m_ecartMap)
            m_ecartMap = std::make_unique<ShadeMap400>();
        analyse->getCarteTeinteIntensity(m_ecartMap->grid(), 4, *guide, lambdasBrutes.list(),
                                         vecteurGencive, carteCoef);
        m_ecartMapGuide = teintierIndex;
    }
    return m_ecartMap.get();
}

// Averages the six bands over the square after removing the gum curve from each pixel, converts
// the mean to Lab or Lch and shows it. A 4-pixel square is also compared with the shade the guide
// map holds for that block.
void fiche::calculateEcartTeinte()
{
    const QRect r = getEcartTeinteRectangle();
    ecartRect->setRect(r.left(), r.top(), r.isEmpty() ? 0 : r.width(),
                       r.isEmpty() ? 0 : r.height());

    qint64 sums[6] = {0, 0, 0, 0, 0, 0};
    qint64 count = 0;
    const Map400& coefficients = carteCoefBrute();
    for (int x = r.left(); x <= r.right(); ++x) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const int row = Analysis::Size - 1 - x;
            int v[6];
            int total = 0;
            for (int k = 0; k < 6; ++k) {
                v[k] = lambdasBrutes.band(k).at(row, y);
                total += v[k];
            }
            int g[6] = {0, 0, 0, 0, 0, 0};
            // The correction depends on the pixel's own coefficient and mean intensity, so it is
            // subtracted pixel by pixel and not from the final mean.
            analyse->traitement_decalage_courbe_gencive_Intensite(coefficients.at(row, y),
                                                                  vecteurGencive, total / 6, g);
            for (int k = 0; k < 6; ++k)
                sums[k] += v[k] - g[k];
            ++count;
        }
    }
    // An empty square ends here, before the division, and leaves the texts as they were.
    if (count == 0)
        return;
    QVector<int> mean(6);
    // The integer division drops the fraction: a sum of 1000 over 16 pixels gives 62.
    for (int k = 0; k < 6; ++k)
        mean[k] = int(sums[k] / count);
    float L = 0, a = 0, b = 0;
    colorTools.spectrumToLab(mean, L, a, b);
    const bool lch = ui->rbToolLch->isChecked();
    float v1 = L, v2 = a, v3 = b;
    if (lch) {
        colorTools.labToLch(L, a, b, v1, v2, v3);
        if (a < 0.5f && b < 0.5f)
            v3 = 0;
        ui->labAC->setText(tr("c"));
        ui->labBH->setText(tr("h"));
    } else {
        ui->labAC->setText(tr("a"));
        ui->labBH->setText(tr("b"));
    }
    ui->labL->setText(tr("L"));
    ui->qlCIELLValue->setText(DecimalText::oneDecimal(double(v1)));
    ui->qlCIEACValue->setText(DecimalText::oneDecimal(double(v2)));
    ui->qlCIEBHValue->setText(DecimalText::oneDecimal(double(v3)));

    // The map holds one shade per 4-pixel block, so a wider square could span several shades and
    // gets no comparison.
    const bool compare = r.width() == 4;
    for (QLabel* l : comparisonWidgets())
        l->setVisible(compare);
    if (!compare)
        return;

    const ShadeMap400* map = ecartShadeMap();
    const shade_guide* guide = selectedGuide();
    if (!map || !guide)
        return;
    const int n = map->at(Analysis::Size - 1 - r.left(), r.top());
    // Guards the list access below: a map value past the last shade has no entry to compare with.
    if (n >= guide->shades.size())
        return;
    const shade_entry& shade = guide->shades[n];
    // The guide values go through the same conversion as the measured ones, so the gauges subtract
    // like from like.
    float s1 = shade.L, s2 = shade.a, s3 = shade.b;
    if (lch)
        colorTools.labToLch(shade.L, shade.a, shade.b, s1, s2, s3);

    const QColor p = QColor::fromRgba(shade_guide::echelleCouleur(n));
    const QColor t = ColorTools::getCorrespondingColor(p);
    // Plain text keeps a shade name containing markup characters from being rendered as rich text.
    ui->labToolShade->setTextFormat(Qt::PlainText);
    ui->labToolShade->setText(shade.name);
    ui->labToolShade->setStyleSheet(
        QStringLiteral("background-color: rgb(%1, %2, %3); color: rgb(%4, %5, %6);")
            .arg(p.red())
            .arg(p.green())
            .arg(p.blue())
            .arg(t.red())
            .arg(t.green())
            .arg(t.blue()));
    // Computed from the Lab values in both display modes, so switching to Lch does not alter the
    // result.
    const float deltaE = colorTools.deltaE94(L, a, b, shade.L, shade.a, shade.b);
    ui->labToolDeltaE->setText(QString(QChar(0x0394))
                               + QStringLiteral("E = %1").arg(QString::number(deltaE, 'f', 1)));
    ui->labToolDeltaE->setStyleSheet(deltaEStyle(deltaE));
    for (QLabel* l : {ui->labEcartTeinteLMin, ui->labEcartTeinteAMin, ui->labEcartTeinteBMin})
        l->setText(QStringLiteral("-25"));
    for (QLabel* l : {ui->labEcartTeinteLMax, ui->labEcartTeinteAMax, ui->labEcartTeinteBMax})
        l->setText(QStringLiteral("25"));

    const SliderImage gauges;
    const uint centre = p.rgba();
    const uint marker = 0xFFFFFFFFu;
    auto sized = [](QLabel* l) {
        return std::make_pair(quint16(l->width()), quint16(l->height()));
    };
    auto [lw, lh] = sized(ui->labLSlider);
    // The gauges show measured minus guide, so a positive L means the tooth is lighter than the
    // shade. The cast cuts towards zero: -0.9 is drawn as 0.
    ui->labLSlider->setPixmap(
        QPixmap::fromImage(gauges.getSliderImageL(int(v1 - s1), -25, 25, centre, marker, lw, lh)));
    auto [aw, ah] = sized(ui->labASlider);
    auto [bw, bh] = sized(ui->labBSlider);
    if (lch) {
        ui->labASlider->setPixmap(QPixmap::fromImage(
            gauges.getSliderImageC(int(v2 - s2), -25, 25, centre, marker, aw, ah)));
        // The hue difference is taken as it comes, without wrapping at 360 degrees.
        ui->labBSlider->setPixmap(QPixmap::fromImage(
            gauges.getSliderImageH(int(v3 - s3), -25, 25, centre, marker, bw, bh)));
    } else {
        ui->labASlider->setPixmap(QPixmap::fromImage(
            gauges.getSliderImageA(int(v2 - s2), -25, 25, centre, marker, aw, ah)));
        ui->labBSlider->setPixmap(QPixmap::fromImage(
            gauges.getSliderImageB(int(v3 - s3), -25, 25, centre, marker, bw, bh)));
    }
    // Doubling before the cast keeps half units: 3.7 is passed as 7, where a direct cast would
    // leave 3.
    ui->labDeltaESlider->setPixmap(QPixmap::fromImage(
        gauges.getSliderImageDeltaE(0, int(2 * deltaE), 20, marker, 15, 100, 26, 49)));
}

QString fiche::deltaEStyle(float deltaE)
{
    // Each limit belongs to the next colour: exactly 2.6 is already yellow and 8.0 is black.
    if (deltaE < 2.6f)
        return QStringLiteral("color: green;");
    if (deltaE < 4.9f)
        return QStringLiteral("color: yellow;");
    if (deltaE < 8.0f)
        return QStringLiteral("color: red;");
    return QStringLiteral("color: black;");
}
