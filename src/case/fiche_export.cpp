#include "fiche.h"

// Record and PDF exports come with the print service.
void fiche::saveFiche()
{
    qInfo("fiche::saveFiche() : record export not available");
}

void fiche::exportPdf(printer*, bool detailed)
{
    qInfo("fiche::exportPdf(%s) : PDF export not available", detailed ? "detailed" : "simple");
}
