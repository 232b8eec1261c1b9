// The case lists and the features reached from them. The list tiles, the archive tab, record
// files, comparison, notices and update offers are completed with the case lists; until then
// their slots keep the window's wiring in place and do nothing visible.
#include "hueward.h"

#include "hueward_form.h"
#include "societe.h"
#include "utilisateur.h"
#include "viewer_device.h"

#include <QDebug>

void Hueward::build_fiche_list(QString filter)
{
    qDebug().noquote() << "Case list rebuild asked, filter length" << filter.size();
}

void Hueward::on_refreshFiches_clicked()
{
    build_fiche_list(QString());
}

void Hueward::reloadFicheApresAjoutProthese(uint idFiche)
{
    qDebug() << "Prosthesis acquisition added to case" << idFiche;
}

void Hueward::FicheUIsetIcon(uint IdFiche, QIcon mIcon)
{
    Q_UNUSED(IdFiche)
    Q_UNUSED(mIcon)
}

void Hueward::ficheLoadingStart(uint id)
{
    downloadList.append(id);
}

void Hueward::ficheLoadingFinished(uint id, uint idCloudcollaborateur, int avancement)
{
    Q_UNUSED(idCloudcollaborateur)
    downloadList.removeAll(id);
    qDebug() << "Transfer of case" << id << "ended in state" << avancement;
}

void Hueward::setIconFicheOnCloud(int nbFiches)
{
    qDebug() << "Changes waiting on the cloud:" << nbFiches;
}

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

void Hueward::buildArchiveListe(QString filter)
{
    Q_UNUSED(filter)
}

void Hueward::onShowNotifications() {}

void Hueward::onShowChangelogs() {}

void Hueward::verifyUpdate() {}

void Hueward::checkCloudNotifications() {}

void Hueward::ajoutFiche(uint idFiche)
{
    // Import of new measurements (0) or a prosthesis acquisition for that case: the picker runs
    // the whole operation inside the click on a device tile.
    viewer_device picker(usbDevice, wifiDevice, idFiche, static_cast<uint>(qMax(0, user->idUtilisateur)),
                         company->idCloud, company->nom, user->idCloud, false, false);
    picker.exec();
}
