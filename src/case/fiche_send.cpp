#include "fiche.h"

// Sending comes with the send action; the steps after sending are in fiche_state.cpp.
void fiche::butValid()
{
    if (runProgressStep())
        return;
    qInfo("fiche::butValid() : sending not available");
}
