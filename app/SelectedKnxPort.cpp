#include "app/SelectedKnxPort.h"

#include "vormek/access/connection/AccessPortSelectHolder.h"

namespace talvo {

vormek::access::KnxPort::Ptr selectedKnxPort()
{
    qcl::AccessPortSelectHolder selection;
    return std::dynamic_pointer_cast<vormek::access::KnxPort>(selection.openPort(true));
}

}  // namespace talvo
