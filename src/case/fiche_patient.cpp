#include "fiche.h"

#include "fiche_form.h"

void fiche::chanchePatientName()
{
}

void fiche::changeSexe(int)
{
}

void fiche::changeAge(QString)
{
}
