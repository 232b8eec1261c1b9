#include "resources_init.h"

#include <QtGlobal>

void chromalyneInitResources()
{
    // Each .qrc file of this library adds its Q_INIT_RESOURCE line here.
    Q_INIT_RESOURCE(widgets);
}
