#include "fiche.h"

#include "fiche_form.h"

void fiche::updateToothNumbers(int, uchar)
{
}

void fiche::writeNoteCommande()
{
}

void fiche::showShadeCommand()
{
}

void fiche::changeDateDeliver()
{
}
