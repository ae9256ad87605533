// The component library's compiled-in pictures (":/images/..."), in three bundles. The library is
// static, so a program registers them explicitly at the start of main, before the application
// object is built (each call can be repeated without effect).
#pragma once

namespace qcl {

// The port type icons and status pictures.
void qInitResources();
// The command icons of the port tool bar and dock and of the filter panel.
void qInitResources2();
// The bus monitor table's pictures.
void qInitBusMonitorResources();

}  // namespace qcl
