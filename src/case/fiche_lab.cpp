#include "fiche.h"

#include "fiche_form.h"

void fiche::chooseACollaborateur()
{
}

void fiche::setCollaborateur(QString)
{
}

void fiche::updateButCollaboOnContactUpdat()
{
}

bool fiche::associateUser2ToFiche(uint, uint, uint)
{
    return false;
}
