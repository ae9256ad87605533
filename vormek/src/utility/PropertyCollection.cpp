#include "utility/PropertyCollection.h"

#include "utility/LoggerFormatter.h"
#include "utility/PropertyAttributes.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <typeinfo>

namespace vormek {
namespace utility {

namespace {

// Growth of the array. Small collections (a setting or two, most parts of a telegram's description)
// take at most SmallCapacity entries. A larger one, such as a whole telegram's description, jumps
// to LargeCapacity at once: every allocation of a kilobyte or more makes the allocator merge its
// free small blocks, which costs more than the description itself when it happens at every
// doubling of every telegram.
constexpr std::size_t FirstCapacity = 8;
constexpr std::size_t SmallCapacity = 16;
constexpr std::size_t LargeCapacity = 128;

// Makes room for count more entries before an insertion.
template <typename Entries>
void makeRoom(Entries& entries, std::size_t count)
{
    const std::size_t needed = entries.size() + count;
    if (needed <= entries.capacity())
        return;
    if (needed <= FirstCapacity)
        entries.reserve(FirstCapacity);
    else if (needed <= SmallCapacity)
        entries.reserve(SmallCapacity);
    else
        entries.reserve(std::max({needed, LargeCapacity, 2 * entries.capacity()}));
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

PropertyCollection::Entry::Entry(std::string&& entryKey)
    : key(std::move(entryKey))
{
}

PropertyCollection::Entry::Entry(Entry&& other) noexcept
    : key(std::move(other.key))
{
    value.swap(other.value);
}

PropertyCollection::Entry& PropertyCollection::Entry::operator=(Entry&& other) noexcept
{
    key = std::move(other.key);
    value.swap(other.value);
    return *this;
}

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
    slotOf(key).swap(value);
}

void PropertyCollection::setProperty(std::string&& key, Poco::Dynamic::Var&& value)
{
    Guard guard(_lock);
    if (typeid(*this) != typeid(PropertyCollection) || _changeSignal)
    {
        setPropertyImpl(key, value);
        return;
    }
    slotOf(std::move(key)).swap(value);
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
    Guard guard(_lock);
    // This class's own read takes the text from the stored value; any other reads its copy.
    if (typeid(*this) != typeid(PropertyCollection))
        return getPropertyImpl(key).extract<std::string>();
    return storedValue(key).extract<std::string>();
}

bool PropertyCollection::hasProperty(const std::string& key) const
{
    Guard guard(_lock);
    return find(key) != _properties.end();
}

bool PropertyCollection::isPropertyEmpty(const std::string& key) const
{
    Guard guard(_lock);
    const auto it = find(key);
    return it == _properties.end() || it->value.isEmpty();
}

void PropertyCollection::removeProperty(const std::string& key)
{
    Guard guard(_lock);
    const auto it = find(key);
    if (it != _properties.end())
        _properties.erase(it);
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
    for (auto it = lowerBound(prefix); it != _properties.end() && startsWith(it->key, prefix); ++it)
        keys.push_back(it->key);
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
        // The array that is walked would grow during the walk.
        merge(filterPrefix, targetPrefix, PropertyCollection(source), overwrite);
        return;
    }
    Guard sourceGuard(source._lock);
    Guard guard(_lock);
    // Keys with a common prefix are contiguous; they stay in order when each gets the same prefix.
    Entries& taken = source._properties;
    auto first = source.lowerBound(filterPrefix);
    auto last = first;
    while (last != taken.end() && startsWith(last->key, filterPrefix))
        ++last;
    if (marksSecrets(source._attributes))
    {
        last = std::stable_partition(first, last, [&source](const Entry& entry) { return !isSecret(source, entry.key); });
    }
    if (!targetPrefix.empty())
    {
        for (auto it = first; it != last; ++it)
        {
            std::string key(targetPrefix.size() + 1 + it->key.size(), '.');
            std::memcpy(&key[0], targetPrefix.data(), targetPrefix.size());
            std::memcpy(&key[targetPrefix.size() + 1], it->key.data(), it->key.size());
            it->key = std::move(key);
        }
    }
    insertSorted(first, last, overwrite);
    taken.erase(first, last);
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
    for (auto it = lowerBound(prefix); it != _properties.end() && startsWith(it->key, prefix); ++it)
    {
        if (!mayHoldSecrets || !isSecret(*this, it->key))
            entries.emplace_back(it->key, it->value);
    }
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
    for (const Entry& entry : _properties)
    {
        text += entry.key;
        text += "::";
        text += isSecret(*this, entry.key) ? std::string(SecretText) : valueToString(entry.value, true, true);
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
    makeRoom(_properties, 1);
    const auto it = lowerBound(key);
    if (it != _properties.end() && it->key == key)
    {
        it->value = value;
    }
    else
    {
        Entry entry{std::string(key)};
        entry.value = value;
        _properties.insert(it, std::move(entry));
    }
    if (_changeSignal)
        (*_changeSignal)(key, value);
}

Poco::Dynamic::Var PropertyCollection::getPropertyImpl(const std::string& key,
                                                       const Poco::Dynamic::Var& defaultValue) const
{
    const auto it = find(key);
    return it == _properties.end() ? defaultValue : it->value;
}

Poco::Dynamic::Var PropertyCollection::getPropertyImpl(const std::string& key) const
{
    return storedValue(key);
}

const Poco::Dynamic::Var& PropertyCollection::storedValue(const std::string& key) const
{
    const auto it = find(key);
    if (it == _properties.end())
        throw Poco::NotFoundException(key);
    return it->value;
}

std::recursive_mutex& PropertyCollection::propertyLock() const
{
    return _lock;
}

PropertyCollection::Entries::iterator PropertyCollection::lowerBound(const std::string& key)
{
    return std::lower_bound(_properties.begin(), _properties.end(), key,
                            [](const Entry& entry, const std::string& wanted) { return entry.key < wanted; });
}

PropertyCollection::Entries::const_iterator PropertyCollection::lowerBound(const std::string& key) const
{
    return std::lower_bound(_properties.begin(), _properties.end(), key,
                            [](const Entry& entry, const std::string& wanted) { return entry.key < wanted; });
}

PropertyCollection::Entries::const_iterator PropertyCollection::find(const std::string& key) const
{
    const auto it = lowerBound(key);
    return it != _properties.end() && it->key == key ? it : _properties.end();
}

template <typename Key>
Poco::Dynamic::Var& PropertyCollection::slotOf(Key&& key)
{
    makeRoom(_properties, 1);
    const auto it = lowerBound(key);
    if (it != _properties.end() && it->key == key)
        return it->value;
    return _properties.emplace(it, std::string(std::forward<Key>(key)))->value;
}

void PropertyCollection::insertSorted(Entries::iterator first, Entries::iterator last, bool overwrite)
{
    if (first == last)
        return;
    makeRoom(_properties, static_cast<std::size_t>(last - first));
    // Usually the keys are new and fall between two neighbours: one block moves in.
    const auto at = lowerBound(first->key);
    if (at == _properties.end() || std::prev(last)->key < at->key)
    {
        _properties.insert(at, std::make_move_iterator(first), std::make_move_iterator(last));
        return;
    }
    auto hint = at;
    for (auto it = first; it != last; ++it)
    {
        hint = std::lower_bound(hint, _properties.end(), it->key,
                                [](const Entry& entry, const std::string& wanted) { return entry.key < wanted; });
        if (hint != _properties.end() && hint->key == it->key)
        {
            if (overwrite)
                hint->value.swap(it->value);
        }
        else
        {
            hint = _properties.insert(hint, std::move(*it));
        }
        ++hint;
    }
}

} // namespace utility
} // namespace vormek
