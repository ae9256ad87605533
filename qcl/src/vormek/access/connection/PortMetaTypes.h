// The SDK's packet and port pointers as Qt meta-types ("PacketPtr" and
// "vormek::connector::Connector::Ptr", the latter written ConnectorPtr in signal signatures), so that
// the port manager, the multi-access port and the selections can queue them from the SDK's threads
// to the GUI thread. They are registered during static initialisation of the port manager's module
// (and again, harmlessly, by the objects that queue them), before any queued signal carries them;
// the byte strings' type gets its data-stream operators there too.
#pragma once

#include "connector/Connector.h"
#include "connector/Packet.h"

#include <QMetaType>

#include <memory>

using PacketPtr = std::shared_ptr<vormek::connector::Packet>;
using ConnectorPtr = std::shared_ptr<vormek::connector::Connector>;

Q_DECLARE_METATYPE(PacketPtr)
Q_DECLARE_METATYPE(ConnectorPtr)

namespace qcl {

// Registers the types above once; safe from any thread.
void registerPortMetaTypes();

}  // namespace qcl
