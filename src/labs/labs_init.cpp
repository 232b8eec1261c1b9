#include "labs_init.h"

#include <QtGlobal>

static void initLabsQrc()
{
    Q_INIT_RESOURCE(labs);
}

void chromalyneLabsInitResources()
{
    static const bool done = (initLabsQrc(), true);
    Q_UNUSED(done);
}
