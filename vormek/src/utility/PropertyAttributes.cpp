/*
 * Stores metadata about the properties of a PropertyCollection as collection attributes named
 * "<key>.<attribute>". Each setter writes one attribute, except for enum items and flags, which
 * get a count followed by numbered entries. The getters read the attributes back, using a default
 * where the attribute is optional and convertAttribute where a numbered entry must exist. Nothing
 * is cached and every call goes to the collection, so the attributes can be set in any order.
 * Readers trust a count: they read that many numbered entries and throw at the first one that is
 * missing.
 */
#include "utility/PropertyAttributes.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

namespace vormek {
namespace utility {

namespace {

// The attribute names under the property's key: key "speed" with Minimum gives the attribute
// "speed.min".
const char* const Description = "description";
const char* const AdditionalDescription = "additional_description";
const char* const ReadOnly = "ro";
const char* const Visible = "visible";
const char* const Secret = "secret";
const char* const Minimum = "min";
const char* const Maximum = "max";
const char* const EnumCount = "enum.count";
const char* const FlagCount = "flag.count";
const char* const KnxAddressIsIndividual = "knx_address.is_individual";
const char* const KnxAddressIsGroup = "knx_address.is_group";
const char* const WriteableMode = "writeable_mode";
const char* const PreferredDisplayMode = "preferred_display_mode";
const char* const SpecialEnum = "special_enum";

// Index 2 gives "enum.2.key", stored as "<key>.enum.2.key".
std::string enumKeyName(unsigned int index)
{
    return fmt::format("enum.{}.key", index);
}

std::string enumValueName(unsigned int index)
{
    return fmt::format("enum.{}.value", index);
}

std::string flagName(unsigned int index)
{
    return fmt::format("flag.{}", index);
}

// An attribute that must be present: a missing one reads as the empty value, whose conversion fails.
template <typename T>
T convertAttribute(const PropertyCollection& collection, const std::string& key, const std::string& name)
{
    return getPropertyAttribute(collection, key, name, Poco::Dynamic::Var()).convert<T>();
}

int countAttribute(const PropertyCollection& collection, const std::string& key, const char* name)
{
    // A missing count reads as 0, so the loops over it run no times.
    return getPropertyAttribute(collection, key, name, 0).convert<int>();
}

} // namespace

void setPropertyAttribute(PropertyCollection& collection, const std::string& key, const std::string& name,
                          const Poco::Dynamic::Var& value)
{
    // Key and name are joined with one dot, even when the name has dots of its own: "speed" and
    // "enum.0.key" give "speed.enum.0.key".
    collection.setAttribute(key + "." + name, value);
}

Poco::Dynamic::Var getPropertyAttribute(const PropertyCollection& collection, const std::string& key,
                                        const std::string& name, const Poco::Dynamic::Var& defaultValue)
{
    return collection.getAttribute(key + "." + name, defaultValue);
}

bool hasPropertyAttribute(const PropertyCollection& collection, const std::string& key, const std::string& name)
{
    return collection.hasAttribute(key + "." + name);
}

void setDescription(PropertyCollection& collection, const std::string& key, const std::string& text)
{
    setPropertyAttribute(collection, key, Description, text);
}

void setAdditionalDescription(PropertyCollection& collection, const std::string& key, const std::string& text)
{
    setPropertyAttribute(collection, key, AdditionalDescription, text);
}

void setReadOnly(PropertyCollection& collection, const std::string& key, bool readOnly)
{
    setPropertyAttribute(collection, key, ReadOnly, readOnly);
}

void setVisible(PropertyCollection& collection, const std::string& key, bool visible)
{
    setPropertyAttribute(collection, key, Visible, visible);
}

void setSecret(PropertyCollection& collection, const std::string& key, bool secret)
{
    setPropertyAttribute(collection, key, Secret, secret);
}

void setMinimum(PropertyCollection& collection, const std::string& key, unsigned int minimum)
{
    setPropertyAttribute(collection, key, Minimum, minimum);
}

void setMaximum(PropertyCollection& collection, const std::string& key, unsigned int maximum)
{
    setPropertyAttribute(collection, key, Maximum, maximum);
}

void setEnumItems(PropertyCollection& collection, const std::string& key, const EnumItems& items)
{
    // The count is written first; readers loop over it and expect entries 0 to count - 1.
    setPropertyAttribute(collection, key, EnumCount, static_cast<unsigned int>(items.size()));
    // Setting again with fewer items lowers the count but leaves the higher-numbered entries in
    // the collection; readers never reach them.
    for (unsigned int i = 0; i < items.size(); ++i)
    {
        setPropertyAttribute(collection, key, enumKeyName(i), items[i].first);
        // Stored as unsigned int; getEnumItems, getEnumIndex and getEnumValue read it back as int.
        setPropertyAttribute(collection, key, enumValueName(i), static_cast<unsigned int>(items[i].second));
    }
}

void setFlags(PropertyCollection& collection, const std::string& key, const std::vector<std::string>& names)
{
    // Same layout as the enum items: "flag.count", then "flag.0", "flag.1" and so on.
    setPropertyAttribute(collection, key, FlagCount, static_cast<unsigned int>(names.size()));
    for (unsigned int i = 0; i < names.size(); ++i)
        setPropertyAttribute(collection, key, flagName(i), names[i]);
}

void setKnxAddressIsIndividual(PropertyCollection& collection, const std::string& key, bool isIndividual)
{
    setPropertyAttribute(collection, key, KnxAddressIsIndividual, isIndividual);
}

void setWriteableMode(PropertyCollection& collection, const std::string& key, unsigned int mode)
{
    setPropertyAttribute(collection, key, WriteableMode, mode);
}

void setSpecialEnum(PropertyCollection& collection, const std::string& key, const std::string& name)
{
    setPropertyAttribute(collection, key, SpecialEnum, name);
}

std::string getDescription(const PropertyCollection& collection, const std::string& key,
                           const std::string& defaultText)
{
    // extract, not convert: the stored value must be a std::string, as setDescription writes it,
    // or the call throws.
    return getPropertyAttribute(collection, key, Description, defaultText).extract<std::string>();
}

std::string getAdditionalDescription(const PropertyCollection& collection, const std::string& key,
                                     const std::string& defaultText)
{
    return getPropertyAttribute(collection, key, AdditionalDescription, defaultText).extract<std::string>();
}

bool isReadOnly(const PropertyCollection& collection, const std::string& key)
{
    // Without the attribute a property counts as writable; isVisible defaults to visible and
    // isSecret to not secret.
    return getPropertyAttribute(collection, key, ReadOnly, false).convert<bool>();
}

bool isVisible(const PropertyCollection& collection, const std::string& key)
{
    return getPropertyAttribute(collection, key, Visible, true).convert<bool>();
}

bool isSecret(const PropertyCollection& collection, const std::string& key)
{
    return getPropertyAttribute(collection, key, Secret, false).convert<bool>();
}

bool marksSecrets(const PropertyCollection::AttributeMap& attributes)
{
    // Built once, as ".secret".
    static const std::string suffix = std::string(".") + Secret;
    for (const auto& entry : attributes)
    {
        const std::string& key = entry.first;
        // Only the key's tail is compared and the attribute's value is never read, so a secret
        // attribute set to false still counts; "pin.secret" matches, "secretary" does not.
        if (key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}

bool hasEnum(const PropertyCollection& collection, const std::string& key)
{
    // Only the presence of the count attribute is checked, not its value or the entries.
    return hasPropertyAttribute(collection, key, EnumCount);
}

bool hasFlags(const PropertyCollection& collection, const std::string& key)
{
    return hasPropertyAttribute(collection, key, FlagCount);
}

void getEnumItems(const PropertyCollection& collection, const std::string& key, EnumItems& items)
{
    // Entries are appended, so items already in the vector stay in front.
    const int count = countAttribute(collection, key, EnumCount);
    for (int i = 0; i < count; ++i)
    {
        auto text = convertAttribute<std::string>(collection, key, enumKeyName(i));
        // A missing or non-numeric entry throws here, and the items read so far stay in the
        // vector.
        const auto value = convertAttribute<int>(collection, key, enumValueName(i));
        items.emplace_back(std::move(text), value);
    }
}

int getEnumIndex(const PropertyCollection& collection, const std::string& key, unsigned int value)
{
    const int count = countAttribute(collection, key, EnumCount);
    for (int i = 0; i < count; ++i)
    {
        // Linear search in which the first index with the value wins when values repeat: values
        // [5, 7] and value 7 give 1.
        if (convertAttribute<int>(collection, key, enumValueName(i)) == static_cast<int>(value))
            return i;
    }
    // Also reached when the property has no enum at all, since its count then reads as 0.
    throw Poco::Exception(fmt::format("No enum item with value {} found", value));
}

int getEnumValue(const PropertyCollection& collection, const std::string& key, unsigned int index)
{
    const int count = countAttribute(collection, key, EnumCount);
    // count is checked against <= 0 before the unsigned cast, so a negative count cannot become a
    // large bound; count 3 accepts indices 0 to 2 and throws for 3.
    if (count <= 0 || index >= static_cast<unsigned int>(count))
        throw Poco::Exception("Out of range");
    return convertAttribute<int>(collection, key, enumValueName(index));
}

void getFlags(const PropertyCollection& collection, const std::string& key, std::vector<std::string>& names)
{
    const int count = countAttribute(collection, key, FlagCount);
    // Names are appended after any already in the vector.
    for (int i = 0; i < count; ++i)
        names.push_back(convertAttribute<std::string>(collection, key, flagName(i)));
}

bool isKnxAddress(const PropertyCollection& collection, const std::string& key)
{
    // An individual-address or a group-address attribute set to true makes the property a KNX
    // address; both default to false.
    return getPropertyAttribute(collection, key, KnxAddressIsIndividual, false).convert<bool>() ||
           getPropertyAttribute(collection, key, KnxAddressIsGroup, false).convert<bool>();
}

int getWriteableMode(const PropertyCollection& collection, const std::string& key, unsigned int defaultMode)
{
    // The stored unsigned mode, or defaultMode when there is none, is returned as int.
    return getPropertyAttribute(collection, key, WriteableMode, defaultMode).convert<int>();
}

std::string getPreferredDisplayMode(const PropertyCollection& collection, const std::string& key)
{
    return getPropertyAttribute(collection, key, PreferredDisplayMode, std::string()).convert<std::string>();
}

std::string getSpecialEnum(const PropertyCollection& collection, const std::string& key,
                           const std::string& defaultText)
{
    // convert accepts any stored type that turns into text, unlike the extract in getDescription.
    return getPropertyAttribute(collection, key, SpecialEnum, defaultText).convert<std::string>();
}

} // namespace utility
} // namespace vormek
