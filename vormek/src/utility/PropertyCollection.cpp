#include "utility/PropertyCollection.h"

#include "utility/LoggerFormatter.h"
#include "utility/PropertyAttributes.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <numeric>
#include <typeinfo>

namespace vormek {
namespace utility {

namespace {

// Growth of the arrays. Small collections (a setting or two, most parts of a telegram's
// description) take at most SmallCapacity entries. A larger one, such as a whole telegram's
// description, jumps to LargeCapacity at once rather than doubling its way up.
constexpr std::size_t SmallCapacity = 16;
constexpr std::size_t LargeCapacity = 128;

// Arrays of collections that have ended, kept per thread for the collections that follow: a
// telegram's description makes a dozen short-lived collections (one per described part) and one of
// a hundred or more entries; arrays from here spare the allocator those requests, and the large one
// also the merge of all free small blocks that every request of a kilobyte or more sets off. Kept
// are up to MostSpareArrays small arrays (of SmallCapacity) and as many large ones (of
// LargeCapacity up to LargestSpareArray), each kind on a stack of its own.
constexpr std::size_t MostSpareArrays = 8;
constexpr std::size_t LargestSpareArray = 1024;

// Set when one of this thread's stores has gone at thread exit: collections that end later
// (thread-local or static ones) free their arrays themselves.
thread_local bool spareArraysGone = false;

template <typename Array>
class SpareArrays
{
public:
    SpareArrays()
    {
        _small.reserve(MostSpareArrays);
        _large.reserve(MostSpareArrays);
    }
    SpareArrays(const SpareArrays&) = delete;
    SpareArrays& operator=(const SpareArrays&) = delete;
    ~SpareArrays() { spareArraysGone = true; }

    // The calling thread's store, or nullptr once it has gone.
    static SpareArrays* ofThisThread()
    {
        if (spareArraysGone)
            return nullptr;
        thread_local SpareArrays spares;
        return &spares;
    }

    // An empty array of at least capacity elements: a kept one when there is one.
    Array take(std::size_t capacity)
    {
        std::vector<Array>& kept = capacity <= SmallCapacity ? _small : _large;
        Array taken;
        if (!kept.empty() && kept.back().capacity() >= capacity)
        {
            taken.swap(kept.back());
            kept.pop_back();
        }
        else
        {
            taken.reserve(capacity);
        }
        return taken;
    }

    // Ends the elements and keeps the array while there is room for it.
    void keep(Array& array)
    {
        array.clear();
        const std::size_t capacity = array.capacity();
        const bool small = capacity == SmallCapacity;
        if (!small && (capacity < LargeCapacity || capacity > LargestSpareArray))
            return;  // a copy's array of its exact size, or a very large one
        std::vector<Array>& kept = small ? _small : _large;
        if (kept.size() == MostSpareArrays)
            return;
        kept.emplace_back();
        kept.back().swap(array);
    }

private:
    std::vector<Array> _small;
    std::vector<Array> _large;
};

// Makes room for count more elements before an insertion.
template <typename Array>
void makeRoom(Array& array, std::size_t count)
{
    const std::size_t needed = array.size() + count;
    if (needed <= array.capacity())
        return;
    const std::size_t capacity =
        needed <= SmallCapacity ? SmallCapacity : std::max({needed, LargeCapacity, 2 * array.capacity()});
    SpareArrays<Array>* spares = SpareArrays<Array>::ofThisThread();
    if (spares == nullptr)
    {
        array.reserve(capacity);
        return;
    }
    Array larger = spares->take(capacity);
    larger.insert(larger.end(), std::make_move_iterator(array.begin()), std::make_move_iterator(array.end()));
    array.swap(larger);
    spares->keep(larger);
}

// Ends the elements; their array goes to the thread's store.
template <typename Array>
void releaseArray(Array& array)
{
    if (SpareArrays<Array>* spares = SpareArrays<Array>::ofThisThread())
        spares->keep(array);
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Byte-wise key order, deciding most comparisons by the first bytes without a call.
bool keyLess(const std::string& a, const std::string& b)
{
    if (!a.empty() && !b.empty() && a[0] != b[0])
        return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    return a < b;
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
    _entries = other._entries;
    _order = other._order;
    _attributes = other._attributes;
}

PropertyCollection& PropertyCollection::operator=(const PropertyCollection& other)
{
    if (this == &other)
        return *this;
    Guard otherGuard(other._lock);
    Guard guard(_lock);
    _entries = other._entries;
    _order = other._order;
    _attributes = other._attributes;
    return *this;
}

PropertyCollection::~PropertyCollection()
{
    releaseArray(_entries);
    releaseArray(_order);
}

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
    return find(key) != _order.size();
}

bool PropertyCollection::isPropertyEmpty(const std::string& key) const
{
    Guard guard(_lock);
    const Rank rank = find(key);
    return rank == _order.size() || entryAt(rank).value.isEmpty();
}

void PropertyCollection::removeProperty(const std::string& key)
{
    Guard guard(_lock);
    const Rank rank = find(key);
    if (rank != _order.size())
        removeEntries(Order{_order[rank]});
}

void PropertyCollection::clearProperties()
{
    Guard guard(_lock);
    _entries.clear();
    _order.clear();
}

bool PropertyCollection::isEmpty() const
{
    Guard guard(_lock);
    return _entries.empty();
}

void PropertyCollection::getKeys(std::vector<std::string>& keys) const
{
    getKeys(std::string(), keys);
}

void PropertyCollection::getKeys(const std::string& prefix, std::vector<std::string>& keys) const
{
    Guard guard(_lock);
    const Rank first = lowerBound(prefix);
    const Rank last = endOfPrefix(prefix, first);
    for (Rank rank = first; rank != last; ++rank)
        keys.push_back(keyAt(rank));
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
        // The entries that are walked would move during the walk.
        merge(filterPrefix, targetPrefix, PropertyCollection(source), overwrite);
        return;
    }
    Guard sourceGuard(source._lock);
    Guard guard(_lock);
    // Keys with a common prefix are contiguous in key order; they stay in order when each gets the
    // same prefix.
    const Rank first = source.lowerBound(filterPrefix);
    const Rank last = source.endOfPrefix(filterPrefix, first);
    auto begin = source._order.cbegin() + static_cast<std::ptrdiff_t>(first);
    auto end = source._order.cbegin() + static_cast<std::ptrdiff_t>(last);
    Order withoutSecrets;
    if (marksSecrets(source._attributes))
    {
        std::copy_if(begin, end, std::back_inserter(withoutSecrets), [&source](std::uint32_t position) {
            return !isSecret(source, source._entries[position].key);
        });
        begin = withoutSecrets.cbegin();
        end = withoutSecrets.cend();
    }
    if (begin == end)
        return;
    if (!targetPrefix.empty())
    {
        for (auto it = begin; it != end; ++it)
        {
            std::string& key = source._entries[*it].key;
            std::string prefixed(targetPrefix.size() + 1 + key.size(), '.');
            std::memcpy(&prefixed[0], targetPrefix.data(), targetPrefix.size());
            std::memcpy(&prefixed[targetPrefix.size() + 1], key.data(), key.size());
            key = std::move(prefixed);
        }
    }
    insertSorted(source, begin, end, overwrite);
    if (static_cast<std::size_t>(end - begin) == source._entries.size())
    {
        source._entries.clear();
        source._order.clear();
    }
    else
    {
        source.removeEntries(Order(begin, end));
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
    const Rank first = lowerBound(prefix);
    const Rank last = endOfPrefix(prefix, first);
    for (Rank rank = first; rank != last; ++rank)
    {
        const Entry& entry = entryAt(rank);
        if (!mayHoldSecrets || !isSecret(*this, entry.key))
            entries.emplace_back(entry.key, entry.value);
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
    for (Rank rank = 0; rank != _order.size(); ++rank)
    {
        const Entry& entry = entryAt(rank);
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
    slotOf(key) = value;
    if (_changeSignal)
        (*_changeSignal)(key, value);
}

Poco::Dynamic::Var PropertyCollection::getPropertyImpl(const std::string& key,
                                                       const Poco::Dynamic::Var& defaultValue) const
{
    const Rank rank = find(key);
    return rank == _order.size() ? defaultValue : entryAt(rank).value;
}

Poco::Dynamic::Var PropertyCollection::getPropertyImpl(const std::string& key) const
{
    return storedValue(key);
}

const Poco::Dynamic::Var& PropertyCollection::storedValue(const std::string& key) const
{
    const Rank rank = find(key);
    if (rank == _order.size())
        throw Poco::NotFoundException(key);
    return entryAt(rank).value;
}

std::recursive_mutex& PropertyCollection::propertyLock() const
{
    return _lock;
}

const std::string& PropertyCollection::keyAt(Rank rank) const
{
    return _entries[_order[rank]].key;
}

PropertyCollection::Entry& PropertyCollection::entryAt(Rank rank)
{
    return _entries[_order[rank]];
}

const PropertyCollection::Entry& PropertyCollection::entryAt(Rank rank) const
{
    return _entries[_order[rank]];
}

PropertyCollection::Rank PropertyCollection::lowerBound(const std::string& key, Rank first) const
{
    const auto found = std::lower_bound(_order.begin() + static_cast<std::ptrdiff_t>(first), _order.end(), key,
                                        [this](std::uint32_t position, const std::string& wanted) {
                                            return keyLess(_entries[position].key, wanted);
                                        });
    return static_cast<Rank>(found - _order.begin());
}

PropertyCollection::Rank PropertyCollection::find(const std::string& key) const
{
    const Rank rank = lowerBound(key);
    return rank != _order.size() && keyAt(rank) == key ? rank : _order.size();
}

PropertyCollection::Rank PropertyCollection::endOfPrefix(const std::string& prefix, Rank first) const
{
    Rank last = first;
    while (last != _order.size() && startsWith(keyAt(last), prefix))
        ++last;
    return last;
}

template <typename Key>
Poco::Dynamic::Var& PropertyCollection::slotOf(Key&& key)
{
    const Rank rank = lowerBound(key);
    if (rank != _order.size() && keyAt(rank) == key)
        return entryAt(rank).value;
    return insertAt(rank, std::string(std::forward<Key>(key)));
}

Poco::Dynamic::Var& PropertyCollection::insertAt(Rank rank, std::string&& key)
{
    makeRoom(_entries, 1);
    makeRoom(_order, 1);
    _order.insert(_order.begin() + static_cast<std::ptrdiff_t>(rank), static_cast<std::uint32_t>(_entries.size()));
    _entries.emplace_back(std::move(key));
    return _entries.back().value;
}

void PropertyCollection::insertSorted(PropertyCollection& source, Order::const_iterator first,
                                      Order::const_iterator last, bool overwrite)
{
    if (first == last)
        return;
    const auto count = static_cast<std::size_t>(last - first);
    makeRoom(_entries, count);
    makeRoom(_order, count);
    // Usually the keys are new and fall between two neighbours: their positions move in as one block.
    const Rank at = lowerBound(source._entries[*first].key);
    if (at == _order.size() || keyLess(source._entries[*std::prev(last)].key, keyAt(at)))
    {
        const auto base = static_cast<std::uint32_t>(_entries.size());
        for (auto it = first; it != last; ++it)
            _entries.push_back(std::move(source._entries[*it]));
        const auto place = _order.insert(_order.begin() + static_cast<std::ptrdiff_t>(at), count, 0);
        std::iota(place, place + static_cast<std::ptrdiff_t>(count), base);
        return;
    }
    Rank hint = at;
    for (auto it = first; it != last; ++it)
    {
        Entry& entry = source._entries[*it];
        hint = lowerBound(entry.key, hint);
        if (hint != _order.size() && keyAt(hint) == entry.key)
        {
            if (overwrite)
                entryAt(hint).value.swap(entry.value);
        }
        else
        {
            _order.insert(_order.begin() + static_cast<std::ptrdiff_t>(hint), static_cast<std::uint32_t>(_entries.size()));
            _entries.push_back(std::move(entry));
        }
        ++hint;
    }
}

void PropertyCollection::removeEntries(const Order& positions)
{
    if (positions.empty())
        return;
    // The entries that stay close up in their order of arrival; the key order is renumbered.
    constexpr std::uint32_t Removed = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> renumbered(_entries.size(), 0);
    for (std::uint32_t position : positions)
        renumbered[position] = Removed;
    std::uint32_t kept = 0;
    for (std::uint32_t position = 0; position != _entries.size(); ++position)
    {
        if (renumbered[position] == Removed)
            continue;
        if (kept != position)
            _entries[kept] = std::move(_entries[position]);
        renumbered[position] = kept++;
    }
    _entries.erase(_entries.begin() + kept, _entries.end());
    Order order;
    order.reserve(kept);
    for (std::uint32_t position : _order)
    {
        if (renumbered[position] != Removed)
            order.push_back(renumbered[position]);
    }
    _order.swap(order);
}

} // namespace utility
} // namespace vormek
