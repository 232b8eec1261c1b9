// The case list's context menu (open, delete, export, archive) and the comparison selection.
#include "hueward.h"

#include "hueward_form.h"

#include "comparatordialog.h"
#include "fiche.h"
#include "fichebutton.h"
#include "flowlayout.h"
#include "qmessageboxx.h"
#include "societe.h"
#include "sql_tools.h"
#include "utilisateur.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>

namespace {

// Blocks until the user answers. Anything but Yes, including closing the box, counts as a refusal.
bool askConfirmation(const QString& text)
{
    QMessageBox box;
    box.setStyleSheet(QStringLiteral(
        "QWidget {background: rgb(93,93,93);color: white;}QPushButton:!hover{ border:none; "
        "}QPushButton "
        "{padding-top: 5px; padding-bottom: 5px; padding-left: 10px; padding-right: 10px;}"
        "QPushButton:hover{padding:2px 2px 2px 2px;}"));
    box.setWindowTitle(QObject::tr("Attention"));
    box.setText(text);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

// The order is open, delete, export, archive, and ShowContextMenu reads the values by that
// position. For example, state 0 with send 2 gives true, true, false, true; state 4 can be
// archived with idCloudFiche 0 but not with 7.
QList<bool> Hueward::contextMenuEnabling(int avancement, int send, uint idCloudFiche)
{
    return {true, avancement == 0, send != 1 && send != 2,
            avancement == 0 || avancement == 2 || (avancement == 4 && idCloudFiche == 0)};
}

void Hueward::ShowContextMenu(QPoint pos)
{
    // The position received is relative to the tile, while the menu needs a screen position, so
    // the cursor's is used.
    Q_UNUSED(pos)
    const QPoint where = QCursor::pos();
    // sender() is set only while a signal is being delivered to this slot; a plain call finds no
    // tile and does nothing.
    auto* tile = qobject_cast<FicheButton*>(sender());
    if (!tile)
        return;
    // From here on the record is known by its id alone. The menu and the boxes run their own event
    // loops, during which a list rebuild may delete the tile.
    const uint id = tile->getFicheId();
    QSqlQuery row = sqlTools->getDataForContextMenu(id);
    // No menu opens when the query failed or the record no longer exists.
    if (!row.isActive() || !row.first())
        return;
    const int avancement = row.value(0).toInt();
    const QString nom = row.value(2).toString();
    const QString prenom = row.value(3).toString();
    const uint idUser = row.value(4).toUInt();
    const int send = row.value(5).toInt();
    const uint idCloudFiche = sqlTools->get_idCloudFiche_Whith_IdFiche(id);

    const QList<bool> enabled = contextMenuEnabling(avancement, send, idCloudFiche);
    QMenu menu;
    QAction* open = menu.addAction(QIcon(QStringLiteral(":/Icon/icon/oeil.png")), tr("Ouvrir"));
    QAction* remove =
        menu.addAction(QIcon(QStringLiteral(":/Icon/icon/annuler.png")), tr("Supprimer"));
    QAction* exportFile =
        menu.addAction(QIcon(QStringLiteral(":/Icon/icon/export-icon.png")), tr("Exporter"));
    QAction* archive = menu.addAction(QIcon(QStringLiteral(":/Icon/icon/pdf.png")), tr("Archiver"));
    open->setEnabled(enabled.at(0));
    remove->setEnabled(enabled.at(1));
    exportFile->setEnabled(enabled.at(2));
    archive->setEnabled(enabled.at(3));

    // Returns null when the menu is dismissed without a choice.
    QAction* chosen = menu.exec(where);
    if (!chosen)
        return;
    if (chosen == open) {
        // Takes the same path as a click on the tile, whose sendId signal is connected to this
        // method.
        get_id_from_fichebutton(id);
        return;
    }
    if (chosen == remove) {
        // A record being transferred, or any work that shows the loading bar, blocks the deletion
        // without a message.
        if (loadingBar->isVisible() || downloadList.contains(id))
            return;
        if (!askConfirmation(tr("Etes-vous sûr de vouloir supprimer la fiche ?")))
            return;
        sqlTools->deleteLocalFiche(id);
        // take removes the window from the map before it is deleted, so openedFiches never holds a
        // dead pointer. A record that is not open gives null.
        if (fiche* f = openedFiches.take(id))
            delete f;
        FicheUIdelete(id);
        return;
    }
    if (chosen == exportFile) {
        // The export needs usable cloud ids for both company and user: 0 and 0xFFFFFFFF, which is
        // -1 stored in a uint, are refused before a folder is asked for.
        if (company->idCloud == 0 || company->idCloud == 0xFFFFFFFFu || user->idCloud == 0
            || user->idCloud == 0xFFFFFFFFu) {
            qmessageboxx box;
            box.setWindowTitle(tr("Erreur"));
            box.setText(tr("Fonction d'export momentanément indisponible."));
            box.setStandardButtons(QMessageBox::Ok);
            box.exec();
            return;
        }
        // Creates the default folder with its missing parents, so that the dialog can start there;
        // an existing folder is left as it is.
        QDir().mkpath(fiche::Import_Export_PATH);
        const QString folder = QFileDialog::getExistingDirectory(
            this, tr("Ouvrir"), fiche::Import_Export_PATH, QFileDialog::DontResolveSymlinks);
        if (folder.isEmpty())
            return;
        // The date is the UTC one, so around midnight it can differ by a day from the local date.
        const QString label = prenom + QStringLiteral(" ") + nom + QStringLiteral(" ")
                              + QDateTime::currentDateTimeUtc().date().toString(Qt::TextDate);
        if (!sqlTools->saveficheUser(folder, idUser, id, avancement, label)) {
            qmessageboxx box;
            box.setWindowTitle(tr("Erreur"));
            box.setText(
                tr("Erreur lors de l'export de la fiche.") + QStringLiteral(" ")
                + tr("Causes possibles :\n\t- Utilisation de caractères spéciaux dans le nom de "
                     "dossier "
                     "(pour informations, concernant le nom du fichier, les caractères non alpha "
                     "numériques ont été automatiquement remplacés)\n\t- Problème de droit en "
                     "écriture\n\t- Espace disque insuffisant"));
            box.exec();
        } else {
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder + QStringLiteral("/")));
        }
        return;
    }
    if (chosen == archive) {
        // Same guard as for the deletion, since archiving also ends by removing the record.
        if (loadingBar->isVisible() || downloadList.contains(id))
            return;
        if (!askConfirmation(
                tr("Etes-vous sûr de vouloir archiver la fiche ? NB : Une fiche archivée ne "
                   "pourra plus être modifiée ni envoyée via le logiciel Chromalyne.")))
            return;
        // Both ways out of the archiving below undo this with loadingStop and setUiActive; a new
        // return needs the same pair.
        setUiInactive();
        loadingStart();
        loadingBar->setFormat(tr("Archivage en cours"));
        // Gets the bar and its text painted now, because the archiving that follows occupies the
        // interface thread.
        QApplication::processEvents();
        // The record leaves the list and the cloud only once its own archive is written.
        if (ArchiveFiche(id).isEmpty()) {
            // Nothing has been deleted yet at this point, so the record stays in the list and can
            // be archived again.
            loadingStop();
            setUiActive();
            showArchiveError();
            return;
        }
        // Records taken from an export file carry a marker id that reads negative: no cloud copy.
        if (qint32(idCloudFiche) > 0)
            sqlTools->deleteCloudFiche(idCloudFiche, user->idCloud);
        // The local row goes after the archive is written, because a record without an open window
        // is loaded from it to be printed.
        sqlTools->deleteLocalFiche(id);
        // An open window is the very one ArchiveFiche prints from, so it has to live until the
        // archive is done.
        if (fiche* f = openedFiches.take(id))
            delete f;
        FicheUIdelete(id);
        loadingStop();
        setUiActive();
    }
}

namespace {

void uncheckAllTiles(FlowLayout* layout)
{
    // itemAt returns null past the last item, which ends the loop. It walks the layout and not
    // compareSelection, so the selection may change while tiles are being unticked.
    for (int i = 0; QLayoutItem* item = layout->itemAt(i); ++i)
        if (auto* tile = qobject_cast<FicheButton*>(item->widget()))
            tile->setCompareChecked(false);
}

} // namespace

// Keeps compareSelection in the order of ticking and opens the comparison by itself at the third
// tile. After one or two ticks the button is enabled; the third opens the dialog, empties the
// selection and so leaves the button disabled.
void Hueward::onCompareButtonToggled(FicheButton* buttonChecked)
{
    ui->qpbCompareFiles->setEnabled(false);
    if (!buttonChecked->isCompareChecked()) {
        compareSelection.removeAll(buttonChecked);
    } else {
        compareSelection.append(buttonChecked);
        if (compareSelection.size() == 3) {
            // The dialog is given record ids, not tiles, so it does not depend on tiles that the
            // next page build deletes.
            QList<uint> ids;
            for (FicheButton* b : qAsConst(compareSelection))
                ids << b->getFicheId();
            auto* comparator = new ComparatorDialog(company, sqlTools, ids, nullptr);
            // show() returns at once, so the tiles are unticked while the comparison is on screen.
            comparator->show();
            uncheckAllTiles(ficheCoursLayout);
            ui->qpbCompareFiles->setEnabled(false);
            compareSelection.clear();
        }
    }
    ui->qpbCompareFiles->setEnabled(!compareSelection.isEmpty());
}

// Starts a comparison without waiting for a third tile: one or two ticked tiles are enough to
// enable the button.
void Hueward::onCompareFilesClicked(bool checked)
{
    Q_UNUSED(checked)
    if (compareSelection.isEmpty()) {
        qmessageboxx box;
        box.setWindowTitle(tr("Erreur"));
        box.setText(tr("Aucune fiche sélectionnée."));
        box.exec();
    }
    QList<uint> ids;
    for (FicheButton* b : qAsConst(compareSelection))
        ids << b->getFicheId();
    auto* comparator = new ComparatorDialog(company, sqlTools, ids, nullptr);
    comparator->show();
    // The selection is emptied along with the ticks, so that the next comparison starts from
    // nothing.
    compareSelection.clear();
    uncheckAllTiles(ficheCoursLayout);
}
