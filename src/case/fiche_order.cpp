/*
 * Manages the production order of a case: its form, either conjointe or adjointe, and the picture
 * that previews the tooth to be made. An edit of a connected form arrives in CommandeChange, which
 * saves it at once. A preview takes two steps, buildTranslucencyMap and then buildPreview, after
 * which showPreview puts the result on the label. The translucency steps are split further into a
 * build part, which setCommande runs in a background job, and a finish part, which updates widgets
 * and the database on the calling thread. exigence and exigenceTrans are the shared settings that
 * the buttons change and the builders use.
 */
#include "fiche.h"

#include "adjointe.h"
#include "conjointe.h"
#include "datastreamlists.h"
#include "fiche_form.h"
#include "image.h"
#include "sql_tools.h"

#include <QDataStream>
#include <QDebug>
#include <QThread>
#include <QtConcurrent>

namespace {

// The single argument fills both %1 marks: tooth 14 gives a path ending in 14/14.png. A number
// without a drawing loads as a null image, which the callers have to handle.
QString toothDrawing(int tooth)
{
    return QStringLiteral(":/maskExigenceDent/images/maskExigenceDent/%1/%1.png").arg(tooth);
}

// 0, the value for no tooth, lies outside this range and that of lowerArch, so it belongs to
// neither arch.
bool upperArch(int t)
{
    return t >= 1 && t <= 28;
}

bool lowerArch(int t)
{
    return t >= 31 && t <= 48;
}

bool rightSide(int t)
{
    // The right side joins an upper range (up to 18) and a lower one (41 to 48); leftSide covers
    // 21 to 28 and 31 to 38 in the same way.
    return (t >= 1 && t <= 18) || (t >= 41 && t <= 48);
}

bool leftSide(int t)
{
    return (t >= 21 && t <= 28) || (t >= 31 && t <= 38);
}

} // namespace

// ---- Order forms -------------------------------------------------------------------------------

conjointe* fiche::buildConjointeForm(bool connected)
{
    m_conjointeForm = new conjointe(nullptr);
    if (connected)
        QObject::connect(m_conjointeForm, &conjointe::sendCommandeChange, this,
                         &fiche::CommandeChange);
    return m_conjointeForm;
}

// Follows the same rules as buildConjointeForm: no form may exist yet, and false leaves it
// unconnected.
adjointe* fiche::buildAdjointeForm(bool connected)
{
    m_adjointeForm = new adjointe(nullptr);
    if (connected)
        QObject::connect(m_adjointeForm, &adjointe::sendCommandeChange, this,
                         &fiche::CommandeChange);
    return m_adjointeForm;
}

// Builds the form on first demand, but only while m_orderFormsOpen is set. Otherwise it can return
// null, which callers must check.
conjointe* fiche::conjointeForm()
{
    if (!m_conjointeForm && m_orderFormsOpen)
        buildConjointeForm(true);
    return m_conjointeForm;
}

adjointe* fiche::adjointeForm()
{
    if (!m_adjointeForm && m_orderFormsOpen)
        buildAdjointeForm(true);
    return m_adjointeForm;
}

void fiche::deleteOrderForms()
{
    delete m_conjointeForm;
    delete m_adjointeForm;
    // The getters build a new form only when these are null, so a pointer left behind would be
    // used after its deletion.
    m_conjointeForm = nullptr;
    m_adjointeForm = nullptr;
}

// The first item of the stored list selects the form: 1 or 11 for conjointe, 2 or 22 for adjointe.
// The single digit shows the form complete, the doubled one at its minimum.
void fiche::restoreOrderForm()
{
    // Only the form of the stored order is built, connected once restored: opening a record
    // never rewrites its order. The other one is built fresh when first asked for.
    deleteOrderForms();

    // -1 remains only if the column is empty, and leads to a new default order. A column that
    // cannot be read ends up as 0 instead.
    int code = -1;
    QStringList order;
    if (!typeCommande.isEmpty()) {
        // The column comes from the record (and the cloud): its announced count is not trusted.
        order = DataStreamLists::readStringList(typeCommande).value_or(QStringList());
        qInfo().noquote() << QStringLiteral("type commande : ") + order.join(QLatin1Char(','));
        // A list without items carries no form code: it is treated as an unknown code.
        code = order.isEmpty() ? 0 : order.first().toInt();
    }
    switch (code) {
    case -1: {
        typeProthese = 0;
        conjointe* form = buildConjointeForm(false);
        form->setMinimum();
        form->initialize();
        form->commandeChange();
        // Finds the form built just above, so no connected one is created, and the commandeChange
        // call inside it still has no link to CommandeChange.
        setCommandeConjointe();
        break;
    }
    case 1:
    case 11: {
        conjointe* form = buildConjointeForm(false);
        form->fromStringList(order);
        if (code == 1)
            form->setComplete();
        else
            form->setMinimum();
        typeProthese = 0;
        setCommandeConjointe();
        break;
    }
    case 2:
    case 22: {
        adjointe* form = buildAdjointeForm(false);
        form->fromStringList(order);
        if (code == 2)
            form->setComplete();
        else
            form->setMinimum();
        typeProthese = 1;
        setCommandeAdjointe();
        break;
    }
    // An unknown code builds no form and leaves typeProthese unchanged.
    default:
        break;
    }
    if (m_adjointeForm)
        QObject::connect(m_adjointeForm, &adjointe::sendCommandeChange, this,
                         &fiche::CommandeChange);
    if (m_conjointeForm)
        QObject::connect(m_conjointeForm, &conjointe::sendCommandeChange, this,
                         &fiche::CommandeChange);
}

// Switches to the form of the chosen order type, then recomputes the preview in the background if
// a production tooth is set.
void fiche::setCommande()
{
    typeProthese = ui->rbAdjointe->isChecked() ? 1 : 0;
    if (typeProthese == 0)
        setCommandeConjointe();
    else
        setCommandeAdjointe();
    if (dentProduction == 0) {
        ui->labelCommande->setPixmap(QPixmap());
        return;
    }
    loadingStartFiche(false);
    QCoreApplication::processEvents();
    loadingBar->setFormat(tr("Chargement..."));
    const int value = exigenceTrans;
    // The job uses this window's members, so the loop below must wait for its end before the
    // method returns. Widgets and pixmaps are left to finishTranslucencyPreview, because Qt allows
    // them only on the GUI thread.
    QFuture<void> job = QtConcurrent::run([this, value]() { buildTranslucencyPreview(value); });
    while (!job.isFinished()) {
        loadingIncFiche(1);
        QThread::msleep(10);
    }
    finishTranslucencyPreview(value);
    loadingStopFiche(false);
}

void fiche::showOrderForm(QWidget* shown, QWidget* other)
{
    QLayout* box = ui->frameTypeCommande->layout();
    if (other) {
        // removeWidget only takes the form out of the layout; it stays a visible child of the
        // frame until it is hidden. The form is kept, so its entries survive a switch back.
        if (box->indexOf(other) >= 0)
            box->removeWidget(other);
        other->hide();
    }
    if (box->indexOf(shown) < 0)
        box->addWidget(shown);
    shown->show();
}

void fiche::setCommandeConjointe()
{
    conjointe* form = conjointeForm();
    if (!form)
        return;
    // The member is passed and not adjointeForm(), which could build the other form just to hide
    // it.
    showOrderForm(form, m_adjointeForm);
    form->commandeChange();
}

void fiche::setCommandeAdjointe()
{
    adjointe* form = adjointeForm();
    if (!form)
        return;
    showOrderForm(form, m_conjointeForm);
    form->commandeChange();
}

void fiche::CommandeChange(QByteArray order)
{
    // The member and the stored column are updated together, so both hold the latest order.
    typeCommande = order;
    sqlTools->ecrireTypeCommande(idFiche, order);
}

// ---- Previews ----------------------------------------------------------------------------------

int fiche::inversionCode() const
{
    // Tells how the production tooth lies relative to the reference: negative for the opposite
    // arch, 2 for the opposite side. From 11, tooth 21 gives 2, 41 gives -1 and 31 gives -2. Same
    // arch and side gives 1, and so does a missing tooth.
    const int r = dentReference;
    const int p = dentProduction;
    const int sign = ((upperArch(r) && lowerArch(p)) || (lowerArch(r) && upperArch(p))) ? -1 : 1;
    const int magnitude = ((rightSide(r) && leftSide(p)) || (leftSide(r) && rightSide(p))) ? 2 : 1;
    return sign * magnitude;
}

void fiche::buildTranslucencyMap(int value)
{
    // A units digit other than zero means the plain drawing is used instead of a computed map. The
    // test holds for negative values too, as -21 % 10 is -1.
    if (value % 10 != 0) {
        *previewCommande =
            QImage(toothDrawing(dentProduction)).convertToFormat(QImage::Format_RGB32);
        if (previewCommande->isNull())
            *previewCommande = QImage(Analysis::Size, Analysis::Size, QImage::Format_RGB32);
        return;
    }
    // The reference tooth's map at this threshold is an input of the production tooth's map
    // only: it is made for this run and given back after it.
    *previewTranslu = QImage(Analysis::Size, Analysis::Size, QImage::Format_RGB32);
    // The value becomes a fraction: -20 gives -0.2 and 30 gives 0.3.
    analyse->toIntensity(value / 100.0, imageBayer, maskDent, previewTranslu);
    const QImage drawing(toothDrawing(dentProduction));
    Mask400 target(0);
    // Both limits matter: the mask is Size wide and the drawing may be smaller. A drawing that
    // failed to load has width 0 and leaves the mask empty. Only pixels with full red count as
    // tooth.
    for (int x = 0; x < Analysis::Size && x < drawing.width(); ++x)
        for (int y = 0; y < Analysis::Size && y < drawing.height(); ++y)
            if (qRed(drawing.pixel(x, y)) == 255)
                target.at(x, y) = 255;
    analyse->generateCustomTransluMap(previewCommande, previewTranslu, contour, target,
                                      inversionCode());
    *previewTranslu = QImage();
}

// Uses the map left in previewCommande by the last buildTranslucencyMap, so that must have run for
// the current tooth and value. Without a selected guide the former picture is kept.
void fiche::buildPreview()
{
    const shade_guide* guide = selectedGuide();
    if (!guide)
        return;
    const QImage built = analyse->buildPreviewImage(
        dentProduction, exigence, 255, *guide, contour, maskDent, zoneGencive, previewCommande,
        isIntensityLambdas ? lambdasBrutes.list() : lambdas.list(), numeroZonesDent.grid(),
        numeroTeinteZoneDent.grid(), carteTeinte.grid(), inversionCode(), isIntensityLambdas,
        vecteurGencive, carteCoef);
    commandeImage = built.mirrored(true, false);
}

void fiche::showPreview()
{
    // Must come before setPixmap, since setting a text removes the label's picture.
    ui->labelCommande->setText(QString());
    ui->labelCommande->setPixmap(
        QPixmap::fromImage(commandeImage)
            .scaled(400, 400, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // A preview of the label's own size is shown as it is: the window keeps the label's copy
    // of its pixels instead of a second one.
    const QImage shown = ui->labelCommande->pixmap(Qt::ReturnByValue).toImage();
    if (shown.format() == commandeImage.format() && shown == commandeImage)
        commandeImage = shown;
}

void fiche::buildTranslucencyPreview(int value)
{
    // Stored before the picture is built, so the member matches the value being previewed.
    exigenceTrans = qint8(value);
    buildTranslucencyMap(value);
    buildPreview();
}

void fiche::finishTranslucencyPreview(int value)
{
    showPreview();
    sqlTools->changeExigenceTrans(idFiche, value);
    if (value % 10 != 0)
        ui->butTransText->setText(QString());
    else if (value < -9)
        ui->butTransText->setText(QString::number(value / 10));
    else
        ui->butTransText->setText(QStringLiteral("+") + QString::number(value / 10));
}

// Does both parts directly on the calling thread, without the background job of setCommande.
void fiche::setCommandePreviewTrans(int value)
{
    buildTranslucencyPreview(value);
    finishTranslucencyPreview(value);
}

bool fiche::previewTeethGiven()
{
    if (dentReference != 0 && dentProduction != 0)
        return true;
    // The click has toggled its button: show the level that stays stored again.
    showRequirement();
    // Has to precede the messages: setting a pixmap, even an empty one, would erase the text.
    ui->labelCommande->setPixmap(QPixmap());
    if (dentReference == 0 && dentProduction != 0)
        ui->labelCommande->setText(
            tr("Veuillez sélectionner une dent de référence dans l'onglet d'analyse."));
    else if (dentReference != 0)
        ui->labelCommande->setText(tr("Veuillez sélectionner la ou les dent(s) de production"));
    else
        ui->labelCommande->setText(
            tr("Veuillez sélectionner la dent de référence (onglet Analyse) ainsi que "
               "la(les) dent(s) de production (onglet Production)"));
    return false;
}

void fiche::showRequirement()
{
    ui->ButqualtieC->setChecked(exigence == 2);
    ui->ButqualtieB->setChecked(exigence == 1);
    // Any level other than 1 or 2 lights A, so an unexpected stored value still shows one button
    // as chosen.
    ui->ButqualtieA->setChecked(exigence != 1 && exigence != 2);
}

void fiche::setRequirement(int level)
{
    if (!previewTeethGiven())
        return;
    // Must be set before buildPreview, which reads it. The translucency map does not depend on the
    // level and is reused.
    exigence = quint8(level);
    showRequirement();
    buildPreview();
    showPreview();
    sqlTools->setExigence(idFiche, level);
}

void fiche::setCommandePreviewQualiteA()
{
    setRequirement(0);
}

void fiche::setCommandePreviewQualiteB()
{
    setRequirement(1);
}

void fiche::setCommandePreviewQualiteC()
{
    setRequirement(2);
}

void fiche::setCommandePreviewTransDefaut()
{
    if (!previewTeethGiven())
        return;
    setCommandePreviewTrans(0);
}

void fiche::setCommandePreviewTransMoins()
{
    if (!previewTeethGiven())
        return;
    // Moves by 10 and stops at -30, just as the plus button stops at 30. At the limit the preview
    // is still rebuilt and saved.
    setCommandePreviewTrans(std::max(-30, int(exigenceTrans) - 10));
}

void fiche::setCommandePreviewTransPlus()
{
    if (!previewTeethGiven())
        return;
    setCommandePreviewTrans(std::min(30, int(exigenceTrans) + 10));
}

// The units digit of the value serves as the on mark, so the level survives: on turns 20 into 21
// and -20 into -21, off turns them back. With isInit the button is set to the given state and the
// value stays unchanged.
void fiche::setTrasnlu(bool state, bool isInit)
{
    if (dentReference == 0 || dentProduction == 0) {
        ui->cbTranslu->setChecked(false);
        return;
    }
    ui->butTransMoins->setEnabled(!state);
    ui->butTransPlus->setEnabled(!state);
    ui->butTransText->setEnabled(!state);
    int v = exigenceTrans;
    if (isInit) {
        ui->cbTranslu->setChecked(state);
    } else {
        if (state) {
            if (v % 10 == 0)
                v = v >= 0 ? v + 1 : v - 1;
        } else {
            // The remainder has the sign of v, so this moves towards zero: -21 - (-1) is -20.
            v -= v % 10;
        }
        exigenceTrans = qint8(v);
    }
    setCommandePreviewTrans(v);
    if (!isInit)
        sqlTools->changeExigenceTrans(idFiche, exigenceTrans);
}

QImage fiche::getCommandeImage()
{
    // Returns a separate copy of the pixels, so the caller can change it without affecting the
    // preview.
    return commandeImage.copy();
}
