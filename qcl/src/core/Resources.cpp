#include "core/Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE names the bundle's registration function and must be used outside a namespace.
static void registerImages()
{
    Q_INIT_RESOURCE(qcl_images);
}

static void registerImages2()
{
    Q_INIT_RESOURCE(qcl_images2);
}

static void registerBusMonitorImages()
{
    Q_INIT_RESOURCE(qcl_busmonitor_images);
}

namespace qcl {

void qInitResources()
{
    registerImages();
}

void qInitResources2()
{
    registerImages2();
}

void qInitBusMonitorResources()
{
    registerBusMonitorImages();
}

}  // namespace qcl
