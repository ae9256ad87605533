// The port type catalogue: what the user interface shows for a port type key (display name, icon
// resource, for USB interfaces by the media they serve), the icon of a concrete port, the type keys
// the SDK's port factory can create, a new port of a type and a copy of a port. The catalogue names and draws more
// keys than the factory creates. Used by the selections, the port tool bar and the configuration
// dock; plain functions, callable from any thread.
#pragma once

#include "access/core/AccessPort.h"
#include "connector/Connector.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace qcl {

// The display name, or the key itself for a key outside the catalogue.
QString getAccessPortTypeName(const std::string& typeKey);
// The icon resource; mediaTypes ("knx.media_types": 0x02 TP1, 0x04 PL110, 0x10 RF) only matters
// for the two USB keys.
QString getAccessPortIconPath(const std::string& typeKey, int mediaTypes);
// The icon resource of the port, or an empty text when its properties cannot be read.
QString getAccessPortIconImage(const vormek::connector::Connector::Ptr& port);
// Every type key the SDK's port factory lists, in its order.
std::vector<std::string> getAccessPortTypes();
// A new closed port of the type, or an empty pointer when the product is not an access port;
// UnsupportedPortTypeException for a key no creator knows.
std::shared_ptr<vormek::access::AccessPort> createAccessPort(const std::string& typeKey);
// A new closed port of the source's type with every property of the source, its secrets (password,
// authentication code) included: the copy is a port of this program, never a text or a file. Fails
// like createAccessPort.
std::shared_ptr<vormek::access::AccessPort> copyAccessPort(const vormek::connector::Connector& source);

}  // namespace qcl
