// The case lists and the features reached from them. The list tiles, the archive tab, record
// files, comparison, notices and update offers are completed with the case lists; until then
// their slots keep the window's wiring in place and do nothing visible.
#include "hueward.h"

#include "hueward_form.h"

#include "fiche.h"
#include "societe.h"
#include "utilisateur.h"
#include "viewer_device.h"

#include <QDebug>
#include <QLineEdit>
#include <QSignalBlocker>

void Hueward::offshore_import() {}

void Hueward::offshore_export() {}

void Hueward::onCompareFilesClicked(bool checked)
{
    Q_UNUSED(checked)
}

void Hueward::ArchiveFiche(uint idFiche)
{
    // Archives are written by the print service, not part of this build.
    if (!printService)
        qWarning() << "No print service: archive of case" << idFiche << "not written";
}

void Hueward::ArchiveFicheTooOld(uint idFiche, int reason)
{
    Q_UNUSED(reason)
    if (fiche* open = openedFiches.take(idFiche))
        open->deleteLater();
    ArchiveFiche(idFiche);
}

void Hueward::buildArchiveListe(QString filter)
{
    // The archive tree is rebuilt unfiltered when the search box is left empty.
    if (filter.isEmpty() && !ui->searchtermine->text().isEmpty()) {
        const QSignalBlocker quiet(ui->searchtermine);
        ui->searchtermine->clear();
    }
}

void Hueward::ShowContextMenu(QPoint pos)
{
    Q_UNUSED(pos)
}

void Hueward::onCompareButtonToggled(FicheButton* buttonChecked)
{
    Q_UNUSED(buttonChecked)
}

void Hueward::ajoutFiche(uint idFiche)
{
    // Import of new measurements (0) or a prosthesis acquisition for that case: the picker runs
    // the whole operation inside the click on a device tile.
    viewer_device picker(usbDevice, wifiDevice, idFiche, static_cast<uint>(qMax(0, user->idUtilisateur)),
                         company->idCloud, company->nom, user->idCloud, false, false);
    picker.exec();
}
