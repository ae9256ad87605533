// Attribute functions of a PropertyCollection: how a user interface presents and edits a property.
//
// Each attribute lives in the collection's attribute map under "<property key>.<attribute name>":
// "description", "additional_description", "ro", "visible", "min", "max", "enum.count",
// "enum.<i>.key", "enum.<i>.value", "flag.count", "flag.<i>", "knx_address.is_individual",
// "knx_address.is_group", "writeable_mode", "preferred_display_mode", "special_enum", "secret". Ports and
// frame describers write them; property editors, port settings and bus-monitor views read them.
// A property marked secret (a password, a key) is never shown, printed or copied in the clear.
// Every single attribute access takes the collection's lock on its own.
#pragma once

#include "utility/PropertyCollection.h"

#include <string>
#include <utility>
#include <vector>

namespace vormek {
namespace utility {

using EnumItems = std::vector<std::pair<std::string, int>>;

void setPropertyAttribute(PropertyCollection& collection, const std::string& key, const std::string& name,
                          const Poco::Dynamic::Var& value);
Poco::Dynamic::Var getPropertyAttribute(const PropertyCollection& collection, const std::string& key,
                                        const std::string& name, const Poco::Dynamic::Var& defaultValue);
bool hasPropertyAttribute(const PropertyCollection& collection, const std::string& key, const std::string& name);

void setDescription(PropertyCollection& collection, const std::string& key, const std::string& text);
void setAdditionalDescription(PropertyCollection& collection, const std::string& key, const std::string& text);
void setReadOnly(PropertyCollection& collection, const std::string& key, bool readOnly);
void setVisible(PropertyCollection& collection, const std::string& key, bool visible);
void setSecret(PropertyCollection& collection, const std::string& key, bool secret);
void setMinimum(PropertyCollection& collection, const std::string& key, unsigned int minimum);
void setMaximum(PropertyCollection& collection, const std::string& key, unsigned int maximum);
void setEnumItems(PropertyCollection& collection, const std::string& key, const EnumItems& items);
void setFlags(PropertyCollection& collection, const std::string& key, const std::vector<std::string>& names);
void setKnxAddressIsIndividual(PropertyCollection& collection, const std::string& key, bool isIndividual);
void setWriteableMode(PropertyCollection& collection, const std::string& key, unsigned int mode);
void setSpecialEnum(PropertyCollection& collection, const std::string& key, const std::string& name);

// The two description readers accept only a stored std::string (Poco::BadCastException otherwise).
std::string getDescription(const PropertyCollection& collection, const std::string& key,
                           const std::string& defaultText = std::string());
std::string getAdditionalDescription(const PropertyCollection& collection, const std::string& key,
                                     const std::string& defaultText = std::string());
bool isReadOnly(const PropertyCollection& collection, const std::string& key);
bool isVisible(const PropertyCollection& collection, const std::string& key);
bool isSecret(const PropertyCollection& collection, const std::string& key);
// True when some attribute of the map is a "secret" one; without it no key of the collection
// needs the isSecret test.
bool marksSecrets(const PropertyCollection::AttributeMap& attributes);
bool hasEnum(const PropertyCollection& collection, const std::string& key);
bool hasFlags(const PropertyCollection& collection, const std::string& key);
// Appends the items; the vector is not cleared.
void getEnumItems(const PropertyCollection& collection, const std::string& key, EnumItems& items);
// Index of the first item with the value; Poco::Exception "No enum item with value {} found" otherwise.
int getEnumIndex(const PropertyCollection& collection, const std::string& key, unsigned int value);
// Value of the item at the index; Poco::Exception "Out of range" otherwise.
int getEnumValue(const PropertyCollection& collection, const std::string& key, unsigned int index);
// Appends the flag names; the vector is not cleared.
void getFlags(const PropertyCollection& collection, const std::string& key, std::vector<std::string>& names);
bool isKnxAddress(const PropertyCollection& collection, const std::string& key);
int getWriteableMode(const PropertyCollection& collection, const std::string& key, unsigned int defaultMode);
std::string getPreferredDisplayMode(const PropertyCollection& collection, const std::string& key);
std::string getSpecialEnum(const PropertyCollection& collection, const std::string& key,
                           const std::string& defaultText = std::string());

} // namespace utility
} // namespace vormek
