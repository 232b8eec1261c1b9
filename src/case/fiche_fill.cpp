/*
 * Fills the case window from the record's fields and decides which controls the user may touch.
 * buildFiche runs the whole sequence once: it loads values, puts the controls into a locked state,
 * and then calls applyProgressState, which opens what the progress value and the viewer's role
 * allow. The role comes from small predicates that compare the record's company and user ids with
 * the current ones. resizeImages is separate and fits charts, photos and legends to the window's
 * size.
 */
#include "fiche.h"

#include "fiche_form.h"
#include "image.h"
#include "societe.h"
#include "sql_tools.h"
#include "toothselectionwidget.h"
#include "tovik_globals.h"
#include "utilisateur.h"

#include <QCoreApplication>

namespace {

// Starts with a line break, so the rule stands on its own line below the caption it is appended
// to.
const QString kRule = QStringLiteral("\n________");

void setFlatDisabled(QPushButton* b)
{
    // A disabled flat button has no raised border and reads like a plain text field, so the header
    // still shows the name without inviting a click.
    b->setEnabled(false);
    b->setFlat(true);
}

} // namespace

bool fiche::isLabAccount() const
{
    // The first character of the login tells the account kinds apart. Without a company this is
    // false, as is isPracticeAccount, so callers need a branch for "neither".
    return societe && societe->login.startsWith(QLatin1Char('1'));
}

bool fiche::isPracticeAccount() const
{
    return societe && societe->login.startsWith(QLatin1Char('0'));
}

bool fiche::isReceivingLab() const
{
    // An id of 0 means that no receiving company is set; without this test a company whose own id
    // is 0 would match such a record.
    return societe && idCloudSociete2 != 0 && idCloudSociete2 == societe->idCloud;
}

bool fiche::isAcceptingLabUser() const
{
    return user && idCloudUser2 == user->idCloud;
}

bool fiche::isSendingCompany() const
{
    return societe && idCloudSociete == societe->idCloud;
}

void fiche::setOrderControlsEnabled(bool on)
{
    // The casts give the braced list a single element type; a list mixing QFrame, QLineEdit and
    // QWidget pointers would not compile.
    for (QWidget* w : {static_cast<QWidget*>(ui->frameTypeCommande), ui->frame_5, ui->frame_6,
                       ui->widTypeCommande, static_cast<QWidget*>(ui->comboAge),
                       static_cast<QWidget*>(ui->comboSexe)})
        w->setEnabled(on);
}

// The order of the steps matters. Values and a locked baseline come first, applyProgressState then
// opens controls on top of them, and the steps after it only narrow the tabs or fill the charts.
// Enabling a control before step 18 has no lasting effect if applyProgressState also handles it.
void fiche::buildFiche()
{
    // 1. A window without a record asks to be closed.
    if (idFiche == 0xFFFFFFFFu) {
        emit FicheUIunselectAll();
        closeFiche();
    }

    // 2-3. Zone mode and the zone modes the contour allows.
    nbZones = 0;
    // A list that is too short counts as "not allowed", so an empty list disables all the zone
    // modes. Entry 0 governs one zone and level A, entry 1 three zones and level B, entry 2 nine
    // zones and level C, entry 3 the multizone mode.
    auto valid = [this](int i) { return i < zonagesValides.size() && zonagesValides.at(i); };
    ui->but1zone->setEnabled(valid(0));
    ui->ButqualtieA->setEnabled(valid(0));
    ui->but3zones->setEnabled(valid(1));
    ui->ButqualtieB->setEnabled(valid(1));
    ui->but9zones->setEnabled(valid(2));
    ui->ButqualtieC->setEnabled(valid(2));
    ui->butMultizone->setEnabled(valid(3));
    if (!valid(0)) {
        // If not even the one-zone mode is allowed, the contour is treated as having no pixels and
        // the translucency tool is closed with it.
        contour->nbPixels = 0;
        ui->butTranslu->setEnabled(false);
    } else {
        ui->butTranslu->setEnabled(true);
    }

    // 4. Empty legend.
    echelleTransparente = analyse->generationEchelleTransparent();
    showLegend(echelleTransparente);

    // 5. Delivery date.
    ui->labelDateLivrTitre->setVisible(dateDeliver.isValid());
    ui->labelDateLivrTitre->setText(tr("Date livraison"));
    ui->labelDatelivraison->setText(
        dateDeliver.isValid() ? dateDeliver.toString(Tovik_Globals::DATE_FORMAT) : QString());
    ui->labelDatelivraison->setVisible(true);

    // 6. Action button baseline.
    ui->butVal->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ui->butVal->setText(QString());
    ui->butVal->setToolTip(QString());

    // 7. Header (texts from the record: plain text).
    for (QLabel* l : {ui->labNumFiche, ui->labDate, ui->numBonCommande, ui->labelDatelivraison})
        l->setTextFormat(Qt::PlainText);
    ui->labNumFiche->setText(QString::number(idFiche));
    ui->labDate->setText(date_creation.toLocalTime().toString(Tovik_Globals::DATE_FORMAT
                                                              + QStringLiteral(" - hh:mm")));
    ui->butPatient->setText(prenom + QLatin1Char(' ') + nom);

    // 8.
    ui->butVal->show();
    ui->butAddContext->hide();
    ui->butDeleteContext->hide();

    // 9. Partner.
    if (isLabAccount())
        ui->butCollaborateur->setText(
            societe && idCloudSociete2 == societe->idCloud ? nom_societe1 : nom_societe2);
    else if (isPracticeAccount())
        ui->butCollaborateur->setText(nom_societe2);
    else
        ui->butCollaborateur->setText(nom_societe1);
    // The title names the other party: the lab that received the case sees the practitioner, other
    // viewers see the laboratory.
    ui->labelLabo->setText(isReceivingLab() ? tr("Praticien") : tr("Laboratoire"));

    // 10.
    ui->tbSelectTeintier->setEnabled(true);
    {
        // Loading the stored note must not look like typing, so the editor's signals are held back
        // until this block ends.
        const QSignalBlocker quiet(ui->noteCommande);
        ui->noteCommande->setPlainText(note_commande);
    }
    ui->noteCommande->setReadOnly(true);
    loadContextImages();

    // 11. A record in preparation is never due before tomorrow.
    const QDateTime tomorrow = QDateTime::currentDateTime().addDays(1);
    // The comparison includes the time of day. At 15:00, a delivery due tomorrow at 09:00 is
    // earlier than "tomorrow 15:00" and is moved there; the database receives the date alone.
    if (avancement == 0 && dateDeliver.isValid() && dateDeliver < tomorrow) {
        dateDeliver = tomorrow;
        sqlTools->changeDateDeliver(idFiche, QDate::currentDate().addDays(1));
    }

    // 12. Patient.
    ui->comboSexe->setCurrentIndex(sexe);
    // An age of 0 means that none was given, so the field stays empty instead of showing 0.
    if (age == 0)
        ui->comboAge->clear();
    else
        ui->comboAge->setText(QString::number(age));
    ui->comboSexe->setEnabled(false);
    ui->comboAge->setEnabled(false);

    // 13-14. Tab and requirement buttons. The buttons show the stored level also before a
    // production tooth is chosen: it is the level an order is sent and printed with.
    ui->toolBox->setCurrentIndex(dentProduction != 0 ? 1 : 0);
    showRequirement();
    // The sign is dropped and the last digit decides: 12 and -12 both leave 2 and pass true, while
    // 10 and 0 leave 0 and pass false.
    if (dentProduction != 0)
        setTrasnlu(std::abs(int(exigenceTrans)) % 10 != 0, true);

    // 15-16. Order forms, restored before they are connected so that opening never rewrites
    // the stored order.
    ui->toolBox->setTabEnabled(1, true);
    ui->frameTypeCommande->setEnabled(false);
    ui->frame_5->setEnabled(false);
    ui->widTypeCommande->setEnabled(false);
    restoreOrderForm();
    ui->labcommandeTrans_2->setEnabled(false);

    // 17. Order number.
    ui->labNumBonCommande->setVisible(!numBonCommande.isEmpty());
    ui->numBonCommande->setVisible(!numBonCommande.isEmpty());
    ui->numBonCommande->setText(numBonCommande);
    if (!visualisation)
        ui->butSaveFiche->setEnabled(true);

    // 18. Progress state.
    applyProgressState();

    // 19.
    setCommandeImage(false);
    ui->mainwidget->show();

    // 20. A lab working on its own order form has no production tab.
    if (!numBonCommande.isEmpty() && isLabAccount()) {
        // This overrides the tab chosen in step 13. The analysis tab is selected first, so the tab
        // being disabled is not the one on display.
        ui->toolBox->setCurrentIndex(0);
        ui->toolBox->setTabEnabled(1, false);
    }

    // 21.
    ui->butEcartsTeinte->setEnabled(isIntensityLambdas);

    // 22. Charts.
    if (dentReference != 0)
        selectionDentReference->setSelectedTeeth({int(dentReference)});
    selectionDentsProduction->setSelectedTeeth(dentsProduction);

    // 23-24.
    const shade_guide* guide = selectedGuide();
    ui->gbTeintier->setTitle(guide ? guide->name : QString());
    // Any stored value other than 1 selects rbConjointe, so one of the two buttons ends up
    // checked.
    if (typeProthese == 1)
        ui->rbAdjointe->setChecked(true);
    else
        ui->rbConjointe->setChecked(true);

    // 25.
    if (dentProduction != 0 && dentReference == 0)
        showReferenceToothMessage();

    // 26.
    ui->tbShowShadeComment->setVisible(!shadeComment.isEmpty());
}

void fiche::showReferenceToothMessage()
{
    // The label of the drawing doubles as the message area; a QLabel shows either a picture or a
    // text, so the message takes the drawing's place.
    ui->labelCommande->setPixmap(QPixmap());
    ui->labelCommande->setText(
        tr("Veuillez sélectionner une dent de référence dans l'onglet d'analyse."));
}

// Starts by locking the order controls and clearing the action button, so each case lists just
// what its state adds. The value of avancement picks the button's caption: 0 sends, 1 finishes, 2
// and 4 archive, 3 shows a disabled button. An unknown value keeps the locked baseline.
void fiche::applyProgressState()
{
    ui->butVal->show();
    ui->butVal->setText(QString());
    setOrderControlsEnabled(false);
    ui->labcommandeTrans_2->setEnabled(false);
    ui->noteCommande->setReadOnly(true);
    ui->butAddContext->hide();
    ui->butDeleteContext->hide();

    const bool onCloud = idCloudFiche != 0;
    const bool anyPhoto = !contexte1.isEmpty() || !contexte2.isEmpty() || !contexte3.isEmpty()
                          || !contexte4.isEmpty();
    // Has to run after a case has done its own settings, because it hides or disables controls
    // that the case may just have opened.
    auto lockedForOthers = [this]() {
        ui->butVal->hide();
        setOrderControlsEnabled(false);
        setFlatDisabled(ui->butCollaborateur);
        setFlatDisabled(ui->butPatient);
        ui->butDeleteContext->hide();
        ui->butAddContext->hide();
    };

    // Once the case has left preparation, the chosen teeth can no longer be changed by clicking on
    // the charts.
    if (avancement != 0) {
        selectionDentReference->disableClick(true);
        selectionDentsProduction->disableClick(true);
    }
    switch (avancement) {
    case 0:
        ui->labelDatelivraison->hide();
        ui->labelDateLivrTitre->setText(QStringLiteral("  "));
        setOrderControlsEnabled(true);
        ui->labcommandeTrans_2->setEnabled(true);
        ui->noteCommande->setReadOnly(false);
        ui->butAddContext->show();
        ui->butDeleteContext->setVisible(anyPhoto);
        for (QPushButton* b : {ui->butPatient, ui->butCollaborateur}) {
            b->setEnabled(true);
            b->setFlat(false);
        }
        ui->butVal->setEnabled(true);
        ui->butVal->setText(tr("ENVOYER") + kRule);
        ui->butVal->setToolTip(tr("ENVOYER"));
        // The button is fully set up first and then hidden for a lab account, which does not send
        // cases.
        ui->butVal->setVisible(!isLabAccount());
        // A record that already has a cloud id is locked even though its state is still 0; this
        // undoes the editing rights granted just above.
        if (onCloud) {
            actionExportFiche->setEnabled(send != 2);
            lockedForOthers();
        }
        break;
    case 1:
        setFlatDisabled(ui->butPatient);
        ui->butVal->setEnabled(false);
        // Only the user whose id is stored as the second user can finish the case; others see a
        // disabled button without a caption.
        if (isAcceptingLabUser()) {
            ui->butVal->setEnabled(true);
            ui->butVal->setText(tr("TERMINER") + kRule + QStringLiteral("\n\n"));
            ui->butVal->setToolTip(tr("TERMINER"));
        }
        // The case has reached this lab but no user has taken it yet, so the action button
        // disappears and the partner is locked as well.
        if (isReceivingLab() && idCloudUser2 == 0 && onCloud)
            lockedForOthers();
        break;
    case 2: {
        setFlatDisabled(ui->butPatient);
        QString caption = tr("ARCHIVER") + kRule + QStringLiteral("\n\n");
        if (dateDeliver.isValid())
            caption += tr("Commande") + QLatin1Char('\n') + tr("expédiée le") + QLatin1Char('\n')
                       + dateDeliver.toString(QStringLiteral("dd.MM.yyyy"));
        ui->butVal->setText(caption);
        ui->butVal->setToolTip(tr("ARCHIVER"));
        // Archiving at this stage is left to the company that sent the case.
        ui->butVal->setEnabled(isSendingCompany());
        break;
    }
    case 3:
        ui->butTranslu->setEnabled(false);
        ui->tbSelectTeintier->setEnabled(false);
        ui->butVal->setEnabled(false);
        setFlatDisabled(ui->butPatient);
        ui->butVal->setSizeIncrement(80, 80);
        ui->butVal->setText(tr("TERMINER"));
        ui->butVal->setToolTip(tr("TERMINER"));
        break;
    case 4:
        ui->butTranslu->setEnabled(true);
        ui->butVal->setEnabled(true);
        setFlatDisabled(ui->butPatient);
        ui->comboAge->setEnabled(false);
        ui->comboSexe->setEnabled(false);
        ui->butVal->setSizeIncrement(80, 80);
        ui->butVal->setText(tr("ARCHIVER") + kRule + QStringLiteral("\n\n"));
        ui->butVal->setToolTip(tr("ARCHIVER"));
        break;
    default:
        break;
    }
}

void fiche::resizeImages()
{
    const int w = width();
    const int h = height();
    placeLoadingBar();

    int spacing = 2;
    // The gaps widen only when the window is tall enough too: 1600 x 800 gives 8, 1750 x 750 gives
    // 32, but 1750 x 700 keeps 2.
    if (h >= 750) {
        if (w >= 1750)
            spacing = 32;
        else if (w >= 1650)
            spacing = 16;
        else if (w >= 1500)
            spacing = 8;
    }
    ui->gridLayout_12->setSpacing(spacing);

    const bool large = w >= 1500 && h >= 750;
    const QSize chart = large ? QSize(600, 220) : QSize(427, 175);
    selectionDentReference->resize(chart.width(), chart.height());
    selectionDentsProduction->resize(chart.width(), chart.height());
    const int margin = large ? 16 : 0;
    ui->gridLayout_2->setContentsMargins(margin, margin, margin, margin);
    // The width holds two photos side by side: 2 x 295 = 590 fits in 600, and 2 x 210 = 420 fits
    // in 427. The few pixels left serve margins and spacing, so change these numbers together.
    ui->widgContextPictures->setFixedWidth(large ? 600 : 427);
    const QSize photo = large ? QSize(295, 158) : QSize(210, 155);
    const QByteArray* photos[4] = {&contexte1, &contexte2, &contexte3, &contexte4};
    QToolButton* buttons[4] = {ui->ContextBut_visage, ui->contexteBut_sourire,
                               ui->contexteBut_ecart1, ui->contexteBut_ecart2};
    for (int i = 0; i < 4; ++i) {
        buttons[i]->setFixedSize(photo);
        // An empty slot keeps its icon size; only a slot with picture data gets an icon as large
        // as its button.
        if (!photos[i]->isEmpty())
            buttons[i]->setIconSize(buttons[i]->size());
    }

    // A checked mode's legend is shown again so that it follows the new window size.
    if (ui->butMultizone->isChecked())
        showLegend(echelleTeinte);
    if (ui->butTranslu->isChecked())
        showLegend(echelleTranslu);
    QCoreApplication::processEvents();
}
