// Upkeep of the case tiles and of the open case windows: running transfers, icons, states,
// texts, removal, and the closing, reloading and disabling that case windows ask for.
#include "hueward.h"

#include "hueward_form.h"

#include "fiche.h"
#include "fiche_form.h"
#include "flowlayout.h"
#include "labpreferences.h"
#include "printer.h"
#include "societe.h"
#include "sql_tools.h"
#include "tovik_globals.h"

#include "fichebutton.h"

#include <QAbstractButton>
#include <QDebug>
#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPixmap>

namespace {

// The cast gives null for a layout widget that is not a button, so such a widget passes through
// untouched.
void uncheck(QWidget* tile)
{
    if (auto* button = qobject_cast<QAbstractButton*>(tile)) {
        if (button->isChecked())
            button->setChecked(false);
    }
}

} // namespace

// The accessible name is the key that ties a tile to its case: case 42 is found by the text "42".
// A tile built without that name is missed by the lookups here. A null layout gives an empty list,
// so callers that loop over the result simply do nothing.
QList<FicheButton*> Hueward::ficheTiles(uint idFiche) const
{
    QList<FicheButton*> tiles;
    if (!ficheCoursLayout)
        return tiles;
    const QString name = QString::number(idFiche);
    // itemAt returns null past the last index, and that ends the loop.
    for (int i = 0; QLayoutItem* item = ficheCoursLayout->itemAt(i); ++i) {
        auto* tile = qobject_cast<FicheButton*>(item->widget());
        if (tile && tile->accessibleName() == name)
            tiles.append(tile);
    }
    return tiles;
}

// Gives the first match in layout order, or null when the case has no tile, so callers must test
// the result.
FicheButton* Hueward::ficheTile(uint idFiche) const
{
    return ficheTiles(idFiche).value(0, nullptr);
}

// Needs a matching ficheLoadingFinished. As long as the id stays in downloadList,
// FicheUIsetAvancement ignores new states for the case and on_parametreBut_released keeps the
// settings closed.
void Hueward::ficheLoadingStart(uint id)
{
    downloadList.append(id);
    FicheUIdownloadingON(id);
}

// With avancement 2 and no other transfer of the case, the id leaves the list, the tile gets the
// cloud3 icon and state 2, and it can be clicked again. A value of 3 changes neither icon nor
// state, and 4 changes the icon but not the state.
void Hueward::ficheLoadingFinished(uint id, uint idCloudcollaborateur, int avancement)
{
    Q_UNUSED(idCloudcollaborateur)
    // One entry per transfer: another transfer of the same case may still run.
    downloadList.removeOne(id);
    static const QMap<int, QString> icons{{0, QStringLiteral(":/Icon/icon/null.png")},
                                          {1, QStringLiteral(":/Icon/icon/cloud1.png")},
                                          {2, QStringLiteral(":/Icon/icon/cloud3.png")},
                                          {4, QStringLiteral(":/Icon/icon/null.png")}};
    if (icons.contains(avancement))
        FicheUIsetIcon(id, QIcon(icons.value(avancement)));
    if (downloadList.contains(id)) {
        FicheUIdownloadingOFF(id);
        return;
    }
    // Goes straight to the shunt, as the guard on running transfers was already settled above.
    if (avancement != 3 && avancement != 4)
        FicheUIsetAvancementShunt(id, avancement);
    FicheUIdownloadingOFF(id);
}

// A widget owns its graphics effect and deletes the old one when a new one is set, so calling this
// twice for a case leaks nothing. The disabled tile takes no clicks during the transfer.
void Hueward::FicheUIdownloadingON(uint IdFiche)
{
    for (FicheButton* tile : ficheTiles(IdFiche)) {
        tile->setGraphicsEffect(new QGraphicsBlurEffect(tile));
        tile->setIcon(QIcon(QStringLiteral(":/Icon/icon/upload.png")));
        tile->setEnabled(false);
    }
}

// Setting the full-opacity effect also deletes the blur, so the tile is drawn plainly again. The
// upload icon is not touched here, so the caller has to set another one.
void Hueward::FicheUIdownloadingOFF(uint IdFiche)
{
    for (FicheButton* tile : ficheTiles(IdFiche)) {
        tile->setEnabled(true);
        auto* clear = new QGraphicsOpacityEffect(tile);
        clear->setOpacity(1.0);
        tile->setGraphicsEffect(clear);
    }
}

void Hueward::FicheUIsetIcon(uint IdFiche, QIcon mIcon)
{
    for (FicheButton* tile : ficheTiles(IdFiche))
        tile->setIcon(mIcon);
}

// State updates from outside the transfer code pass through this guard. They are dropped while a
// transfer of the case runs, and 3 and 4 are dropped at any time.
void Hueward::FicheUIsetAvancement(uint IdFiche, int avancement)
{
    if (downloadList.contains(IdFiche) || avancement == 3 || avancement == 4)
        return;
    FicheUIsetAvancementShunt(IdFiche, avancement);
}

void Hueward::FicheUIsetAvancementShunt(uint IdFiche, int avancement)
{
    qDebug() << "FicheUIsetAvancementShunt : fiche" << IdFiche << "- avancement" << avancement;
    if (FicheButton* tile = ficheTile(IdFiche))
        tile->setAvancement(avancement, false);
}

// Removes at most one tile, the first with this number. Returning right after the removal matters,
// because takeAt shifts the later indexes.
void Hueward::FicheUIdelete(uint IdFiche)
{
    qDebug() << "Deleted ui fiche num " << IdFiche;
    const QString name = QString::number(IdFiche);
    for (int i = 0; QLayoutItem* item = ficheCoursLayout->itemAt(i); ++i) {
        auto* tile = qobject_cast<FicheButton*>(item->widget());
        if (!tile || tile->accessibleName() != name)
            continue;
        ficheCoursLayout->takeAt(i);
        // The selection holds raw pointers, so the tile must leave it before being deleted, or a
        // later comparison would use freed memory.
        compareSelection.removeAll(tile);
        if (compareSelection.isEmpty())
            ui->qpbCompareFiles->setEnabled(false);
        // Deletes at once rather than through the event loop, so this must not run from a signal
        // of that same tile.
        delete tile;
        delete item;
        return;
    }
}

void Hueward::FicheUIunselectAll()
{
    for (int i = 0; QLayoutItem* item = ficheCoursLayout->itemAt(i); ++i) {
        if (item->widget())
            uncheck(item->widget());
    }
}

// Only clears the other tiles and does not check the tile of this case. A number without a tile
// therefore clears them all.
void Hueward::FicheUIfocus(uint IdFiche)
{
    const QString name = QString::number(IdFiche);
    for (int i = 0; QLayoutItem* item = ficheCoursLayout->itemAt(i); ++i) {
        if (item->widget() && item->widget()->accessibleName() != name)
            uncheck(item->widget());
    }
}

// Both forms fill three lines. Without a collaborator the two names take a line each; with one
// they share the first line and the collaborator gets the second. The date is printed as given, so
// the caller converts it to local time.
void Hueward::FicheChangeText(uint IdFiche, QString nom, QString prenom, QString collaborateur,
                              QDateTime date)
{
    FicheButton* tile = ficheTile(IdFiche);
    if (!tile)
        return;
    const QString when = date.toString(Tovik_Globals::DATE_FORMAT + QStringLiteral(" - hh:mm"));
    QString text;
    if (collaborateur.isEmpty())
        text = tr("Patient : ") + nom + QStringLiteral("\n         ") + prenom + QLatin1Char('\n')
               + tr("Créée le : ") + when;
    else
        text = tr("Patient : ") + nom + QLatin1Char(' ') + prenom + QLatin1Char('\n')
               + tr("Avec : ") + collaborateur + QLatin1Char('\n') + tr("Créée le : ") + when;
    tile->setDescription(text);
}

// The texts come from the open case window, so a case that is not in openedFiches keeps the text
// its tile has.
void Hueward::ficheStringChanged(uint idFiche)
{
    fiche* f = openedFiches.value(idFiche, nullptr);
    if (!f)
        return;
    FicheChangeText(idFiche, f->nom, f->prenom, f->nom_societe2, f->date_creation.toLocalTime());
}

// Text that is not a number becomes 0, and the lookup is then made for case 0.
void Hueward::ficheStringChanged(QString idFiche)
{
    const uint id = idFiche.toUInt();
    qDebug().noquote() << "openedFiches contains id" << idFiche << ":"
                       << (openedFiches.contains(id) ? "true" : "false");
    ficheStringChanged(id);
}

// The pointer is compared with the open cases before anything reads through it, since the case may
// have been closed and deleted meanwhile. On refusal pdf is left untouched, and the caller gets no
// return value to tell it so.
void Hueward::askPrintForMail(QByteArray* pdf, fiche* mfiche, bool sendName, bool sendPhotos)
{
    bool open = false;
    for (fiche* f : qAsConst(openedFiches))
        open = open || f == mfiche;
    if (!open || !printService) {
        qDebug().noquote() << "Can t print data. Fiche is not opened";
        return;
    }
    if (!printService->printArchiveForMail(printService->ownPrinter(), mfiche, pdf, sendName,
                                           sendPhotos))
        qWarning().noquote() << "Order PDF for the mail not written, case" << mfiche->idFiche;
}

void Hueward::contactChanged()
{
    build_fiche_cours_list(QString(), 0);
}

// The entry leaves the map at once but the window is deleted later by the event loop, so a window
// can ask for its own closing from one of its slots.
void Hueward::ficheClose(uint idFiche)
{
    fiche* f = openedFiches.value(idFiche, nullptr);
    if (!f || !f->isOpened)
        return;
    f->deleteLater();
    openedFiches.remove(idFiche);
}

// Unlike ficheClose, the window is gone when this returns, so it must not be called from that
// window's own code. The entry is removed first, so nothing run by the destructor can find the
// dying window in the map.
void Hueward::ficheCloseUpdate(uint idFiche)
{
    fiche* f = openedFiches.value(idFiche, nullptr);
    if (!f || !f->isOpened)
        return;
    openedFiches.remove(idFiche);
    delete f;
}

// The window stays in openedFiches, so it can still be closed or reloaded while its content is
// disabled.
void Hueward::disableFiche(uint idFiche)
{
    fiche* f = openedFiches.value(idFiche, nullptr);
    if (!f || !f->isOpened)
        return;
    f->ui->mainwidget->setEnabled(false);
}

// The old window is taken out of the map and deleted before the case is asked for again, so
// openedFiches has no entry for the id at that moment. The isOpened flag is not consulted here.
void Hueward::reloadcurrentFiche(uint idFiche)
{
    if (openedFiches.contains(idFiche))
        delete openedFiches.take(idFiche);
    get_id_from_fichebutton(idFiche);
}

void Hueward::reloadFicheApresAjoutProthese(uint idFiche)
{
    reloadcurrentFiche(idFiche);
}

// Zero or fewer cases give the plain icon. Otherwise the cases are either fetched at once or
// announced by a red badge, depending on the laboratory's preferences.
void Hueward::setIconFicheOnCloud(int nbFiches)
{
    QPixmap picture(QStringLiteral(":/Icon/icon/cloud-reload.png"));
    if (nbFiches > 0) {
        const QString preferences = sqlTools->getProsthesistPreferencesLocal(company->idCloud);
        const QString needed = QStringLiteral("needed");
        const bool ficheAuto =
            LabPreferences::has(preferences, QStringLiteral("prefFicheAuto"), needed);
        const bool autoAccept =
            LabPreferences::has(preferences, QStringLiteral("prefAutoAccept"), needed);
        // Both preferences must be "needed" for the fetch to start by itself; one alone still
        // gives the badge. The result flag is cleared before the refresh so that it already holds
        // when the refresh runs.
        if (ficheAuto && autoAccept) {
            showAutoExportResult = false;
            on_refreshFiches_clicked();
        } else {
            // The painter lives only in this branch, so it has finished with the pixmap before the
            // icon is made from it. Disc and text share one rectangle, which keeps the number
            // centred.
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Qt::red));
            painter.setBrush(QBrush(Qt::red));
            painter.drawEllipse(QRect(0, 0, 60, 60));
            painter.setPen(QPen(Qt::white));
            QFont font = painter.font();
            font.setPointSize(32);
            painter.setFont(font);
            painter.drawText(QRect(0, 0, 60, 60), Qt::AlignCenter, badgeText(nbFiches));
        }
    }
    ui->refreshFiches->setIcon(QIcon(picture));
}

QString Hueward::badgeText(int count)
{
    if (count <= 0)
        return QString();
    return count < 9 ? QString::number(count) : QStringLiteral("9+");
}
