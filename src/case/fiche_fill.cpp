#include "fiche.h"

#include "fiche_form.h"

void fiche::buildFiche()
{
}

void fiche::resizeImages()
{
    placeLoadingBar();
}
