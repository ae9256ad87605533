#include "utility/PropertyCollection.h"

#include "utility/LoggerFormatter.h"
#include "utility/PropertyAttributes.h"

#include <Poco/Exception.h>

#include <iterator>
#include <typeinfo>

namespace vormek {
namespace utility {

namespace {

// Calls fn(key, value) for every entry whose key begins with the prefix, in key order. Keys with a
// common prefix are contiguous in an ordered map, so the walk starts at the first candidate.
template <typename Map, typename Fn>
void forEachWithPrefix(Map& map, const std::string& prefix, Fn&& fn)
{
    for (auto it = map.lower_bound(prefix); it != map.end(); ++it)
    {
        if (it->first.compare(0, prefix.size(), prefix) != 0)
            break;
        fn(it->first, it->second);
    }
}

} // namespace

PropertyCollection::PropertyCollection() = default;

PropertyCollection::PropertyCollection(const PropertyCollection& other)
{
    Guard otherGuard(other._lock);
    _properties = other._properties;
    _attributes = other._attributes;
}

PropertyCollection& PropertyCollection::operator=(const PropertyCollection& other)
{
    if (this == &other)
        return *this;
    Guard otherGuard(other._lock);
    Guard guard(_lock);
    _properties = other._properties;
    _attributes = other._attributes;
    return *this;
}

PropertyCollection::~PropertyCollection() = default;

void PropertyCollection::setProperty(const std::string& key, const Poco::Dynamic::Var& value)
{
    Guard guard(_lock);
    setPropertyImpl(key, value);
}

void PropertyCollection::setProperty(const std::string& key, Poco::Dynamic::Var&& value)
{
    Guard guard(_lock);
    // Only this class's own write, with nobody to tell, may take the value instead of a copy.
    if (typeid(*this) != typeid(PropertyCollection) || _changeSignal)
    {
        setPropertyImpl(key, value);
        return;
    }
    _properties[key].swap(value);
}

Poco::Dynamic::Var PropertyCollection::getProperty(const std::string& key) const
{
    Guard guard(_lock);
    return getPropertyImpl(key);
}

Poco::Dynamic::Var PropertyCollection::getProperty(const std::string& key,
                                                   const Poco::Dynamic::Var& defaultValue) const
{
    Guard guard(_lock);
    return getPropertyImpl(key, defaultValue);
}

std::string PropertyCollection::getStringProperty(const std::string& key) const
{
    return getProperty(key).extract<std::string>();
}

bool PropertyCollection::hasProperty(const std::string& key) const
{
    Guard guard(_lock);
    return _properties.find(key) != _properties.end();
}

bool PropertyCollection::isPropertyEmpty(const std::string& key) const
{
    Guard guard(_lock);
    const auto it = _properties.find(key);
    return it == _properties.end() || it->second.isEmpty();
}

void PropertyCollection::removeProperty(const std::string& key)
{
    Guard guard(_lock);
    _properties.erase(key);
}

void PropertyCollection::clearProperties()
{
    Guard guard(_lock);
    _properties.clear();
}

bool PropertyCollection::isEmpty() const
{
    Guard guard(_lock);
    return _properties.empty();
}

void PropertyCollection::getKeys(std::vector<std::string>& keys) const
{
    getKeys(std::string(), keys);
}

void PropertyCollection::getKeys(const std::string& prefix, std::vector<std::string>& keys) const
{
    Guard guard(_lock);
    forEachWithPrefix(_properties, prefix, [&keys](const std::string& key, const Poco::Dynamic::Var&) {
        keys.push_back(key);
    });
}

void PropertyCollection::merge(const std::string& filterPrefix, const std::string& targetPrefix,
                               const PropertyCollection& source, bool overwrite)
{
    // The copy is taken under the source's lock; merging it into itself is then harmless too.
    merge(filterPrefix, targetPrefix, PropertyCollection(source), overwrite);
}

void PropertyCollection::merge(const std::string& filterPrefix, const std::string& targetPrefix,
                               PropertyCollection&& source, bool overwrite)
{
    if (&source == this)
    {
        // The map that is walked would grow during the walk.
        merge(filterPrefix, targetPrefix, PropertyCollection(source), overwrite);
        return;
    }
    Guard sourceGuard(source._lock);
    Guard guard(_lock);
    const bool mayHoldSecrets = marksSecrets(source._attributes);
    const std::string keyPrefix = targetPrefix.empty() ? std::string() : targetPrefix + '.';
    // Whole entries change maps: the key gets its prefix in place and the value is never copied.
    auto next = _properties.end();
    auto it = source._properties.lower_bound(filterPrefix);
    while (it != source._properties.end() && it->first.compare(0, filterPrefix.size(), filterPrefix) == 0)
    {
        if (mayHoldSecrets && isSecret(source, it->first))
        {
            ++it;
            continue;
        }
        auto entry = source._properties.extract(it++);
        entry.key().insert(0, keyPrefix);
        const auto placed = _properties.insert(next, std::move(entry));
        // An entry that is still held found its key taken.
        if (!entry.empty() && overwrite)
            placed->second.swap(entry.mapped());
        next = std::next(placed);
    }
}

void PropertyCollection::merge(const PropertyCollection& source, bool overwrite)
{
    merge(std::string(), std::string(), source, overwrite);
}

void PropertyCollection::copyTo(const std::string& prefix, PropertyCollection& target) const
{
    Guard guard(_lock);
    // The entries are taken first so that a slot or an overriding setPropertyImpl that changes this
    // collection (through the recursive lock) cannot invalidate the walk.
    std::vector<std::pair<std::string, Poco::Dynamic::Var>> entries;
    const bool mayHoldSecrets = marksSecrets(_attributes);
    forEachWithPrefix(_properties, prefix, [&](const std::string& key, const Poco::Dynamic::Var& value) {
        if (!mayHoldSecrets || !isSecret(*this, key))
            entries.emplace_back(key, value);
    });
    for (const auto& entry : entries)
    {
        Guard targetGuard(target._lock);
        target.setPropertyImpl(entry.first, entry.second);
    }
}

std::string PropertyCollection::toString() const
{
    Guard guard(_lock);
    std::string text;
    for (const auto& entry : _properties)
    {
        text += entry.first;
        text += "::";
        text += isSecret(*this, entry.first) ? std::string(SecretText) : valueToString(entry.second, true, true);
        text += '\n';
    }
    return text;
}

void PropertyCollection::setAttribute(const std::string& key, const Poco::Dynamic::Var& value)
{
    Guard guard(_lock);
    _attributes.insert_or_assign(key, value);
}

void PropertyCollection::setAttribute(const std::string& key, Poco::Dynamic::Var&& value)
{
    Guard guard(_lock);
    _attributes[key].swap(value);
}

Poco::Dynamic::Var PropertyCollection::getAttribute(const std::string& key,
                                                    const Poco::Dynamic::Var& defaultValue) const
{
    Guard guard(_lock);
    const auto it = _attributes.find(key);
    return it == _attributes.end() ? defaultValue : it->second;
}

bool PropertyCollection::hasAttribute(const std::string& key) const
{
    Guard guard(_lock);
    return _attributes.find(key) != _attributes.end();
}

PropertyCollection::AttributeMap PropertyCollection::getAttributes() const
{
    Guard guard(_lock);
    return _attributes;
}

void PropertyCollection::setAttributes(const AttributeMap& attributes)
{
    Guard guard(_lock);
    _attributes = attributes;
}

PropertyCollection::ChangeSignal& PropertyCollection::changeSignal()
{
    Guard guard(_lock);
    if (!_changeSignal)
        _changeSignal = std::make_unique<ChangeSignal>();
    return *_changeSignal;
}

void PropertyCollection::setPropertyImpl(const std::string& key, const Poco::Dynamic::Var& value)
{
    _properties.insert_or_assign(key, value);
    if (_changeSignal)
        (*_changeSignal)(key, value);
}

Poco::Dynamic::Var PropertyCollection::getPropertyImpl(const std::string& key,
                                                       const Poco::Dynamic::Var& defaultValue) const
{
    const auto it = _properties.find(key);
    return it == _properties.end() ? defaultValue : it->second;
}

Poco::Dynamic::Var PropertyCollection::getPropertyImpl(const std::string& key) const
{
    const auto it = _properties.find(key);
    if (it == _properties.end())
        throw Poco::NotFoundException(key);
    return it->second;
}

std::recursive_mutex& PropertyCollection::propertyLock() const
{
    return _lock;
}

} // namespace utility
} // namespace vormek
