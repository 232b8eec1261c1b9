#include "labs_init.h"

#include <resources_init.h>

#include <QtGlobal>

static void initLabsQrc()
{
    Q_INIT_RESOURCE(labs);
    // The address question's window icon is one of the shared pictures.
    chromalyneInitResources();
}

void chromalyneLabsInitResources()
{
    static const bool done = (initLabsQrc(), true);
    Q_UNUSED(done);
}
