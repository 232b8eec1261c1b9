#include "fiche.h"

#include "fiche_form.h"

void fiche::connectOrderForms()
{
}

void fiche::deleteOrderForms()
{
}

void fiche::setCommande()
{
}

void fiche::setCommandeConjointe()
{
}

void fiche::setCommandeAdjointe()
{
}

void fiche::CommandeChange(QByteArray)
{
}

void fiche::setCommandePreviewQualiteA()
{
}

void fiche::setCommandePreviewQualiteB()
{
}

void fiche::setCommandePreviewQualiteC()
{
}

void fiche::setCommandePreviewTransDefaut()
{
}

void fiche::setCommandePreviewTransMoins()
{
}

void fiche::setCommandePreviewTransPlus()
{
}

void fiche::setTrasnlu(bool)
{
}

QImage fiche::getCommandeImage()
{
    return commandeImage;
}
