#include "fiche.h"

// Sending, shipping and closing come with the send action.
void fiche::butValid()
{
    qInfo("fiche::butValid() : sending not available");
}
