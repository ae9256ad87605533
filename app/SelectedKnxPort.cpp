#include "app/SelectedKnxPort.h"

#include "vormek/access/connection/AccessPortSelectHolder.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QPointer>

namespace talvo {

namespace {

// One selection for the whole run, a child of the port manager, so that it goes with the manager
// after its shutdown, when no SDK thread reports any more. A selection made and dropped on every
// call could die while an SDK thread queues it a call of the manager's signals, and Qt 5 then
// never frees the slot object of that connection.
qcl::AccessPortSelectHolder& runSelection()
{
    static QPointer<qcl::AccessPortSelectHolder> selection;
    if (!selection)
        selection = new qcl::AccessPortSelectHolder(qcl::MultiAccessPortManager::instance());
    return *selection;
}

}  // namespace

vormek::access::KnxPort::Ptr selectedKnxPort()
{
    return std::dynamic_pointer_cast<vormek::access::KnxPort>(runSelection().openPort(true));
}

}  // namespace talvo
