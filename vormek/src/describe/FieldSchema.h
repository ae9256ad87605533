// The field schemas of the frames the telegram description knows: for a protocol id and a frame
// name (the text of "frame.name") the frame's field names in display order, and the descriptions a
// reader needs to show them, keyed "<field>.<attribute>":
//
//   bit_size                   width in bits as decimal text, "-1" for a variable-length field
//   visible                    "False" for a field not meant to be shown
//   min, max                   least and greatest number of octets of a variable-length field
//   suffix                     unit text appended to the value ("s")
//   prefered_display_mode      "hex" (spelled with one r, unlike the property attribute)
//   enum.count                 the number of value names, an int (every other value is text)
//   enum.<n>.key, enum.<n>.value  display text and value (decimal text) of value name n
//   knx_address.is_individual  "True" for a field holding an individual address
//
// A field name beginning with "#" ("#_info") stands for a run of elements counted under that name,
// element i under the name with i in place of the "#". The bus monitor's field tree and telegram
// columns read the schemas; the tables are compiled in (SchemaTables.cpp, KnxSchemaTable.cpp). Pure
// functions over constant tables; any thread. The caller's map must not be shared during a call.
#pragma once

#include "describe/ProtocolId.h"

#include <Poco/Dynamic/Var.h>

#include <map>
#include <string>
#include <vector>

namespace vormek::frame {

using FieldDescriptions = std::map<std::string, Poco::Dynamic::Var>;

// Empty for an unknown frame kind, for id 8 and for ids outside 1 to 9.
std::vector<std::string> getFieldNames(ProtocolId protocol, const std::string& frameName);
// Adds (replacing entries of the same key) the descriptions of the frame kind; nothing for an
// unknown one.
void getFieldDescriptions(ProtocolId protocol, const std::string& frameName, FieldDescriptions& descriptions);

// One pair per frame family; a name outside the family's registry gives an empty list and no entry.
namespace knx {
// Also knows "AdditionalInfo" ("#_info") and "GenericAdditionalInfo", which have no descriptions.
std::vector<std::string> getFieldNames(const std::string& frameName);
void getFieldDescriptions(const std::string& frameName, FieldDescriptions& descriptions);
}  // namespace knx
namespace kivo {
std::vector<std::string> getFieldNames(const std::string& frameName);
void getFieldDescriptions(const std::string& frameName, FieldDescriptions& descriptions);
}  // namespace kivo
namespace kivosecurity {
std::vector<std::string> getFieldNames(const std::string& frameName);
void getFieldDescriptions(const std::string& frameName, FieldDescriptions& descriptions);
}  // namespace kivosecurity
namespace ip {
std::vector<std::string> getFieldNames(const std::string& frameName);
void getFieldDescriptions(const std::string& frameName, FieldDescriptions& descriptions);
}  // namespace ip
namespace stack_rpc {
std::vector<std::string> getFieldNames(const std::string& frameName);
void getFieldDescriptions(const std::string& frameName, FieldDescriptions& descriptions);
}  // namespace stack_rpc
namespace usb {
std::vector<std::string> getFieldNames(const std::string& frameName);
void getFieldDescriptions(const std::string& frameName, FieldDescriptions& descriptions);
}  // namespace usb
namespace ft12 {
std::vector<std::string> getFieldNames(const std::string& frameName);
void getFieldDescriptions(const std::string& frameName, FieldDescriptions& descriptions);
}  // namespace ft12

}  // namespace vormek::frame
