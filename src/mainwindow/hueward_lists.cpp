// The import of measurements from a device.
#include "hueward.h"

#include "hueward_form.h"

#include "fiche.h"
#include "societe.h"
#include "utilisateur.h"
#include "viewer_device.h"

#include <QDebug>
#include <QLineEdit>
#include <QSignalBlocker>

void Hueward::ajoutFiche(uint idFiche)
{
    // Import of new measurements (0) or a prosthesis acquisition for that case: the picker runs
    // the whole operation inside the click on a device tile.
    viewer_device picker(usbDevice, wifiDevice, idFiche,
                         static_cast<uint>(qMax(0, user->idUtilisateur)), company->idCloud,
                         company->nom, user->idCloud, false, false);
    picker.exec();
}
