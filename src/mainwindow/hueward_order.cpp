// A laboratory opens an order that no lab user has taken yet: the order is summed up in a box
// that accepts it, shows it read-only, leaves it for later or rejects it with a reason.
#include "hueward.h"

#include "hueward_form.h"

#include "datastreamlists.h"
#include "fiche.h"
#include "labpreferences.h"
#include "qmessageboxx.h"
#include "societe.h"
#include "sql_tools.h"
#include "textedit.h"
#include "tovikgui_tools.h"
#include "utilisateur.h"

#include <QAbstractButton>
#include <QDebug>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The reason sent back with a rejected order.
constexpr int kRejectReasonChars = 150;

} // namespace

// Walks the stored preference items once and folds them into one structure. A flag is only ever
// switched on: if the same key comes twice, first as "needed" and then with another value, it
// stays true. Keys that match none of the four names are skipped.
Hueward::OrderPreferences Hueward::parseOrderPreferences(const QString& preferences)
{
    OrderPreferences prefs;
    for (const QPair<QString, QString>& item : LabPreferences::items(preferences)) {
        const QString& key = item.first;
        const bool needed = item.second == QLatin1String("needed");
        if (key == QLatin1String("prefCommandQY")) {
            if (needed)
                prefs.showDetails = true;
        } else if (key == QLatin1String("prefFicheAuto")) {
            if (needed)
                prefs.autoExport = true;
        } else if (key == QLatin1String("prefFicheAutoName")) {
            if (needed)
                prefs.useName = true;
        } else if (key == QLatin1String("prefAutoAcceptFolder")) {
            // Unlike the flags, the folder is overwritten by each matching item, so the last one
            // wins.
            prefs.exportFolder = LabPreferences::folderOfStored(item.second);
        }
    }
    return prefs;
}

// Builds the text of the box from the structure alone, without touching the database or the
// window, so whatever it shows has to be filled in by decideIncomingOrder first.
QString Hueward::orderSummaryText(const OrderSummary& order)
{
    // The lowest level is also the fallback: 0 and any value other than 1 or 2 read as "faible".
    QString layering = tr("faible");
    if (order.exigence == 1)
        layering = tr("standard");
    else if (order.exigence == 2)
        layering = tr("forte");

    QString kind;
    if (!order.typeCommande.isEmpty()) {
        // The order list comes from the cloud row: its count is not trusted.
        const QStringList items =
            DataStreamLists::readStringList(order.typeCommande).value_or(QStringList());
        if (!items.isEmpty()) {
            // Only the first entry decides the kind. Text that is no number gives 0 from toInt,
            // which matches no code, and the kind line is then shown with nothing behind its
            // label.
            const int code = items.first().toInt();
            if (code == 1 || code == 11)
                kind = tr("Prothèse conjointe");
            else if (code == 2 || code == 22)
                kind = tr("Prothèse adjointe");
        }
    }

    // Lists six teeth at most to keep the box small. With eight teeth the line shows the first six
    // followed by "; +2...", with exactly six there is no suffix.
    QString teeth;
    for (int i = 0; i < order.teeth.size() && i < 6; ++i)
        teeth += (i == 0 ? QString() : QStringLiteral("; ")) + QString::number(order.teeth.at(i));
    if (order.teeth.size() > 6)
        teeth +=
            QStringLiteral("; +") + QString::number(order.teeth.size() - 6) + QStringLiteral("...");

    QString text = tr("Une commande vous a été adressée:\n") + QStringLiteral("\n\t")
                   + tr("Société : ") + order.societe;
    // value() returns an empty string when the second name is absent, where at() would need the
    // index to exist.
    if (!order.praticien.isEmpty())
        text += QStringLiteral("\n\t") + tr("Praticien : ") + order.praticien.value(0)
                + QLatin1Char(' ') + order.praticien.value(1);
    if (order.showDetails) {
        text += QStringLiteral("\n\t") + tr("Date de livraison : ")
                + order.dateDeliver.date().toString(Qt::TextDate);
        text += QStringLiteral("\n\t") + tr("Type de prothèse : ") + kind;
        text += QStringLiteral("\n\t") + tr("Numéro(s) dent(s) : ") + teeth;
        text += QStringLiteral("\n\t") + tr("Stratification demandée : ") + layering;
    }
    if (!order.numBonCommande.isEmpty())
        text += QStringLiteral("\n\t") + tr("Bon de commande N° ") + order.numBonCommande;
    return text;
}

// Takes over the window f from get_id_from_fichebutton, which returns right after this call. Each
// answer ends with f deleted or kept in openedFiches, and with the loading marker removed. A
// marker left behind would make the next opening of this case replace its contour with the default
// one.
void Hueward::decideIncomingOrder(uint idFiche, fiche* f, const QString& markerPath)
{
    Q_UNUSED(idFiche)
    const OrderPreferences prefs =
        parseOrderPreferences(sqlTools->getProsthesistPreferencesLocal(company->idCloud));

    OrderSummary order;
    order.societe = f->nom_societe1;
    order.praticien = sqlTools->selectNomUsercloud(f->idCloudUser1);
    order.showDetails = prefs.showDetails;
    order.dateDeliver = f->dateDeliver;
    order.exigence = f->exigence;
    order.typeCommande = f->typeCommande;
    // The conversion serves the text only: dentsProduction keeps the numbers it had, and a chart
    // other than the US one shows them unchanged.
    const bool usChart = sqlTools->isUSNumberChart(company->idCloud);
    for (int tooth : qAsConst(f->dentsProduction))
        order.teeth.append(usChart ? TovikGUI_Tools::toothNumberToUSNumber(tooth) : tooth);
    order.numBonCommande = f->getNumBonCommande();

    // Ending for the answer that leaves the order alone. It captures markerPath by reference, so
    // it may only run while this function is active, and f is gone once it has run.
    auto finish = [this, f, &markerPath] {
        setUiActive();
        QFile::remove(markerPath);
        delete f;
    };

    qmessageboxx box;
    box.setObjectName(QStringLiteral("incomingOrderBox"));
    box.setWindowTitle(tr("Nouvelle commande"));
    box.setText(orderSummaryText(order));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Close
                           | QMessageBox::Help);
    box.setButtonText(QMessageBox::Ok, tr("Accepter la commande"));
    box.setButtonText(QMessageBox::Cancel, tr("Ne rien faire"));
    box.setButtonText(QMessageBox::Close, tr("Rejeter la commande"));
    box.setButtonText(QMessageBox::Help, tr("Visualiser la commande"));
    // Enter and Escape both lead to "Ne rien faire", so a key pressed by reflex neither accepts
    // nor rejects an order.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    // The look button leaves the box open: none of the box's own handling may see its click.
    // Only its clicks are cut off: the box still has to learn when its buttons are destroyed.
    QAbstractButton* look = box.button(QMessageBox::Help);
    QObject::disconnect(look, &QAbstractButton::clicked, nullptr, nullptr);
    // Must come after the disconnect above, which would cut this connection too. The slot runs
    // inside box.exec(), while f is still alive, and the user can look several times before
    // answering.
    connect(look, &QAbstractButton::clicked, &box, [this, f] { viewOrderReadOnly(f); });
    setUiInactive();
    box.exec();
    // No clicked button counts as Cancel, the answer that changes nothing about the order.
    QAbstractButton* clicked = box.clickedButton();
    const QMessageBox::StandardButton answer =
        clicked ? box.standardButton(clicked) : QMessageBox::Cancel;

    if (answer == QMessageBox::Ok) {
        // A look at the order made the window application modal. Without this reset, the window
        // opened for work would block the main window and the other cases.
        f->setWindowModality(Qt::NonModal);
        acceptIncomingOrder(f, prefs);
        // Removed only after acceptIncomingOrder returns, so the marker still covers the decoding
        // done there. From that call on f may be deleted and must not be used here.
        QFile::remove(markerPath);
        return;
    }
    if (answer == QMessageBox::Close) {
        // The box is lent to the rejection, which reuses it to report a cloud failure. f is
        // deleted on every path in there.
        rejectIncomingOrder(f, &box);
        QFile::remove(markerPath);
        return;
    }
    FicheUIunselectAll();
    finish();
}

// Shows the order while the box is still waiting for its answer, and returns only once the window
// is hidden. f is neither deleted nor added to openedFiches, because decideIncomingOrder goes on
// using it. recordHeld finds such a window by searching the top-level widgets.
void Hueward::viewOrderReadOnly(fiche* f)
{
    const uint idFiche = f->idFiche;
    FicheUIfocus(idFiche);
    lastOpenedFiche = idFiche;
    // Set before show(), since Qt applies a change of modality only when the window is next shown.
    // The box is modal itself, so the window has to be modal as well to receive input above it.
    f->setWindowModality(Qt::ApplicationModal);
    f->setVisualisation(true);
    f->loadingStartFiche(true);
    f->show();
    decodeOnPool(f);
    // Runs on the interface thread and needs the decoded data: decodeOnPool returns only when
    // constructData has finished.
    f->buildFiche();
    f->loadingStopFiche(true);
    f->resizeImages();
    f->isOpened = true;
    // Waits for events rather than spinning; the timer makes sure the wait ends soon after a
    // hide that posted nothing.
    QTimer wake;
    wake.start(50);
    while (f->isVisible())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Ends in one of two ways. With automatic export the window only supplies the data and is deleted,
// whatever the result. Otherwise the order is first taken on the cloud, and the same window then
// becomes the working window, held by openedFiches. A refusal by the cloud deletes it.
void Hueward::acceptIncomingOrder(fiche* f, const OrderPreferences& prefs)
{
    const uint idFiche = f->idFiche;
    const uint idCloudFiche = f->idCloudFiche;
    setUiInactive();

    if (prefs.autoExport) {
        loadingStart();
        loadingBar->setFormat(tr("Export automatique de la fiche %1").arg(idFiche));
        // Lets the bar paint its new text before the export starts.
        QCoreApplication::processEvents();
        // With no export function set, the call is skipped and the failure message appears.
        const bool exported = autoExportUnacceptedFiche
                              && autoExportUnacceptedFiche(f, idFiche, idCloudFiche,
                                                           prefs.exportFolder, prefs.useName);
        qmessageboxx result;
        if (exported) {
            result.setWindowTitle(tr("Information"));
            result.setText(
                tr("La fiche a bien été exportée dans le dossier %1.").arg(prefs.exportFolder));
        } else {
            result.setWindowTitle(tr("Erreur"));
            result.setText(tr("Erreur lors de l'export automatique de la fiche."));
        }
        result.setStandardButtons(QMessageBox::Ok);
        result.exec();
        delete f;
        loadingStop();
        // Rebuilds the list after the export, which may have changed the state of the case.
        build_fiche_list(QString());
        setUiActive();
        return;
    }

    // The order is taken on the cloud first: when another lab user won it, or the cloud did not
    // take it, it is not opened for work here.
    const uint ids[3] = {idFiche, idCloudFiche, user->idCloud};
    if (!sqlTools->associateuser2ToFiche(ids)) {
        qmessageboxx refused;
        refused.setWindowTitle(tr("Nouvelle commande"));
        refused.setText(tr(
            "La commande n'a pas pu être acceptée : elle a peut-être déjà été prise par un autre "
            "utilisateur, ou le service Cloud est indisponible. Veuillez réessayer plus tard."));
        refused.setStandardButtons(QMessageBox::Ok);
        refused.exec();
        FicheUIunselectAll();
        setUiActive();
        delete f;
        return;
    }

    // From here openedFiches holds the window: recordHeld reports the case as held, and another
    // request for it closes it. The limit of four windows was dealt with in
    // get_id_from_fichebutton before the box appeared.
    openedFiches.insert(idFiche, f);
    lastOpenedFiche = idFiche;
    f->loadingStartFiche(true);
    // A refresh rebuilds the case lists, so its button stays off until this window is built and
    // its list entry updated.
    ui->refreshFiches->setEnabled(false);
    // Brings the loaded copy in line with the cloud. A 0 here is what marks an order as not yet
    // taken when a case is opened.
    f->idCloudUser2 = user->idCloud;
    decodeOnPool(f);
    f->buildFiche();
    f->show();
    // A case that is being transferred keeps the state it has.
    if (!downloadList.contains(idFiche))
        FicheUIsetAvancementShunt(idFiche, 1);
    FicheUIsetIcon(idFiche, QIcon(QStringLiteral(":/Icon/icon/cloud3.png")));
    FicheUIfocus(idFiche);
    ui->refreshFiches->setEnabled(true);
    setUiActive();
    f->loadingStopFiche(true);
    f->resizeImages();
    f->isOpened = true;
    // If the user looked at the order before accepting it, the window is still in read-only mode,
    // and this ends it.
    f->setVisualisation(false);
}

// Asks for a reason, then informs the cloud, and deletes the local record only when the cloud has
// taken the rejection. Cancelling or a cloud failure therefore leaves the record in place. The
// interface is made active again and f deleted on each way out.
void Hueward::rejectIncomingOrder(fiche* f, qmessageboxx* box)
{
    const uint idFiche = f->idFiche;

    QDialog dialog(nullptr, windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog.setObjectName(QStringLiteral("rejectOrderDialog"));
    dialog.setMinimumSize(100, 100);
    dialog.setWindowTitle(tr("Rejet de commande"));
    dialog.setWindowIcon(
        QIcon(QStringLiteral(":/Icon/icon/LOGO CHROMALYNE SOFT version b blanche.png")));
    dialog.setStyleSheet(QStringLiteral(
        "QDialog, QPushButton, QLabel {background-color: rgb(93,93,93); color: white;}"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(
        tr("Vous êtes sur le point de rejeter une commande qui a été adressée à votre société. "
           "L'émetteur en sera averti.\n\nVous pouvez renseigner ci-dessous un motif de refus "
           "(150 caractères  max)."),
        &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* reason = new textEdit(&dialog);
    reason->setObjectName(QStringLiteral("rejectReason"));
    layout->addWidget(reason);
    auto* row = new QHBoxLayout();
    auto* cancel = new QPushButton(tr("Annuler"), &dialog);
    cancel->setMaximumWidth(cancel->sizeHint().width());
    auto* validate = new QPushButton(tr("Valider"), &dialog);
    row->addWidget(cancel);
    row->addWidget(validate, 1);
    layout->addLayout(row);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(validate, &QPushButton::clicked, &dialog, &QDialog::accept);

    // Closing the dialog counts as cancelling: nothing is sent and the order stays as it was.
    if (dialog.exec() != QDialog::Accepted) {
        FicheUIunselectAll();
        setUiActive();
        delete f;
        return;
    }

    // The editor is still readable because the dialog lives on the stack and exec() only hides it.
    // A longer text is cut without notice: of 200 characters typed, the first 150 are sent.
    const QString note = reason->toPlainText().left(kRejectReasonChars);
    const uint idCloudFiche = sqlTools->get_idCloudFiche_Whith_IdFiche(idFiche);
    // With no cloud number there is nothing to reject: the local record stays too, and only the
    // window goes.
    if (idCloudFiche != 0) {
        // Refused as well when another lab user took the order meanwhile: nothing changes here.
        if (!sqlTools->rejectCloudOrder(idCloudFiche, 0, note)) {
            // Replaces the four answers of the order box by a single Ok, which turns it into a
            // plain notice.
            box->setStandardButtons(QMessageBox::Ok);
            box->setText(tr("Service Cloud indisponible. Impossible de supprimer la fiche."));
            box->exec();
            FicheUIunselectAll();
            setUiActive();
            delete f;
            return;
        }
        qDebug() << " Fiche : Suppression de la fiche d'iDCloud" << idCloudFiche;
        // Has to follow the successful rejection. Deleted earlier, the record would be lost here
        // while the order still stood on the cloud.
        sqlTools->deleteLocalFiche(idFiche);
        FicheUIdelete(idFiche);
    }
    setUiActive();
    delete f;
}
