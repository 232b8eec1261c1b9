#include "fiche.h"

#include "fiche_form.h"

void fiche::zoomContextImageVisage()
{
}

void fiche::zoomContextImageSourire()
{
}

void fiche::zoomContextImageEcarteur1()
{
}

void fiche::zoomContextImageEcarteur2()
{
}

void fiche::openAppliDataFile()
{
}

void fiche::deleteContext()
{
}

void fiche::showImageContextMenu(const QPoint&)
{
}
