// The component library's compiled-in pictures (":/images/..."), in three bundles. The library is
// static, so a program registers them explicitly at the start of main, before the application
// object is built (each call can be repeated without effect).
#pragma once

namespace qcl {

// The port type icons and status pictures.
void qInitResources();
// The command icons of the port tool bar and dock, of the filter panel and of the bus monitor page.
void qInitResources2();
// The bus monitor table's pictures.
void qInitBusMonitorResources();

}  // namespace qcl
