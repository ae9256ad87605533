// PropertyCollection: the lock-guarded bag of named dynamic values on which the SDK rests.
//
// Connectors, ports, stacks and services derive from it and publish their settings, state and
// results as properties; packets carry one; frames describe themselves into one. Keys are dotted
// lower-case texts ("port.type", "frame.data") kept in byte-wise ascending order. The properties
// lie in one array in the order they came, beside a second array of their positions in key order:
// a telegram's description writes dozens of short-lived properties, and arrays spare it a node
// allocation per property, while a new key moves only positions, never properties. The arrays of
// collections that end are kept per thread for the next ones (PropertyCollection.cpp). Beside the
// properties a second map keeps per-property attributes under "<key>.<attribute name>" (see
// PropertyAttributes.h for the vocabulary). Every public operation takes the object's recursive
// lock; writes through setProperty emit the change signal while the lock is held.
#pragma once

#include <Poco/Dynamic/Var.h>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vormek {
namespace utility {

class PropertyCollection
{
public:
    using Ptr = std::shared_ptr<PropertyCollection>;
    using AttributeMap = std::map<std::string, Poco::Dynamic::Var>;
    using ChangeSignal = boost::signals2::signal<void(const std::string&, const Poco::Dynamic::Var&)>;

    PropertyCollection();
    // Copies properties and attributes under the other's lock; lock and slots are never copied.
    PropertyCollection(const PropertyCollection& other);
    // Takes the other's lock, then its own; this object's change-signal slots stay connected.
    PropertyCollection& operator=(const PropertyCollection& other);
    virtual ~PropertyCollection();

    void setProperty(const std::string& key, const Poco::Dynamic::Var& value);
    // The same for a value that is no longer needed: a collection of exactly this class with no
    // change signal keeps the value itself instead of a copy; any other writes it as above.
    void setProperty(const std::string& key, Poco::Dynamic::Var&& value);
    // The same with a key that is no longer needed either: a new property keeps it as it is.
    void setProperty(std::string&& key, Poco::Dynamic::Var&& value);
    // Throws Poco::NotFoundException (message: the key) when the key is missing.
    Poco::Dynamic::Var getProperty(const std::string& key) const;
    Poco::Dynamic::Var getProperty(const std::string& key, const Poco::Dynamic::Var& defaultValue) const;
    // The value taken strictly as std::string.
    std::string getStringProperty(const std::string& key) const;
    bool hasProperty(const std::string& key) const;
    bool isPropertyEmpty(const std::string& key) const;
    void removeProperty(const std::string& key);
    void clearProperties();
    bool isEmpty() const;

    // Both append to the vector in key order; an empty prefix takes every key.
    void getKeys(std::vector<std::string>& keys) const;
    void getKeys(const std::string& prefix, std::vector<std::string>& keys) const;

    // Copies the source's properties that begin with filterPrefix, stored as "<targetPrefix>.<key>"
    // (or the key itself when targetPrefix is empty). Emits no signal and copies no attribute.
    // Properties marked secret (PropertyAttributes.h) are left out.
    // Copies the source under its lock, then holds the copy's lock and this one.
    void merge(const std::string& filterPrefix, const std::string& targetPrefix,
               const PropertyCollection& source, bool overwrite);
    void merge(const PropertyCollection& source, bool overwrite);
    // The same, moving the entries out of a source that is no longer needed (a part described
    // into a fresh collection) instead of copying them: what the source held and merge takes is
    // gone from it afterwards. Holds the source's lock, then this one.
    void merge(const std::string& filterPrefix, const std::string& targetPrefix, PropertyCollection&& source,
               bool overwrite);
    // Writes every property that begins with the prefix into the target through its virtual
    // setPropertyImpl (so the target's change signal fires); holds this lock, then the target's.
    // Properties marked secret are left out.
    void copyTo(const std::string& prefix, PropertyCollection& target) const;
    // One line "<key>::<value text>\n" per property, in key order; a secret one shows SecretText.
    std::string toString() const;

    // What toString shows for the value of a property marked secret.
    static constexpr const char* SecretText = "********";

    // Attributes, addressed by their full key "<property key>.<attribute name>".
    void setAttribute(const std::string& key, const Poco::Dynamic::Var& value);
    // The same, keeping a value that is no longer needed instead of a copy.
    void setAttribute(const std::string& key, Poco::Dynamic::Var&& value);
    Poco::Dynamic::Var getAttribute(const std::string& key, const Poco::Dynamic::Var& defaultValue) const;
    bool hasAttribute(const std::string& key) const;
    AttributeMap getAttributes() const;
    void setAttributes(const AttributeMap& attributes);

    // Made on first use: a collection that nobody listens to (a frame description) has none.
    ChangeSignal& changeSignal();

protected:
    // Called with the lock held. Stores the value and emits the change signal.
    virtual void setPropertyImpl(const std::string& key, const Poco::Dynamic::Var& value);
    // Called with the lock held. The stored value, or the default when the key is missing.
    virtual Poco::Dynamic::Var getPropertyImpl(const std::string& key, const Poco::Dynamic::Var& defaultValue) const;
    // Called with the lock held. The stored value; throws Poco::NotFoundException when missing.
    virtual Poco::Dynamic::Var getPropertyImpl(const std::string& key) const;

    // The collection's lock, for derived classes that group several accesses.
    std::recursive_mutex& propertyLock() const;

private:
    using Guard = std::lock_guard<std::recursive_mutex>;

    // One property. Moving swaps the value's holder, never clones it.
    struct Entry
    {
        std::string key;
        Poco::Dynamic::Var value;

        explicit Entry(std::string&& entryKey);
        Entry(const Entry& other) = default;
        Entry(Entry&& other) noexcept;
        Entry& operator=(const Entry& other) = default;
        Entry& operator=(Entry&& other) noexcept;
    };
    using Entries = std::vector<Entry>;
    // Positions in the entry array, in ascending key order.
    using Order = std::vector<std::uint32_t>;
    // A place in the key order: an index into _order.
    using Rank = std::size_t;

    const std::string& keyAt(Rank rank) const;
    Entry& entryAt(Rank rank);
    const Entry& entryAt(Rank rank) const;
    // The first rank whose key is not below the key, searched from the rank first on.
    Rank lowerBound(const std::string& key, Rank first = 0) const;
    // The rank of the key, or _order.size() when it is missing.
    Rank find(const std::string& key) const;
    // The rank just past the keys that begin with the prefix, from the rank first on.
    Rank endOfPrefix(const std::string& prefix, Rank first) const;
    // Called with the lock held; throws Poco::NotFoundException (message: the key) when missing.
    const Poco::Dynamic::Var& storedValue(const std::string& key) const;
    // The value of the key, made empty when missing.
    template <typename Key>
    Poco::Dynamic::Var& slotOf(Key&& key);
    // A new entry of the key at the rank.
    Poco::Dynamic::Var& insertAt(Rank rank, std::string&& key);
    // Takes the source's entries at the positions (of its entry array, in ascending key order), each
    // new key taking its place and each taken key keeping or (overwrite) replacing its value; the
    // source's entries are left moved from.
    void insertSorted(PropertyCollection& source, Order::const_iterator first, Order::const_iterator last,
                      bool overwrite);
    // Removes the entries at the positions of the array (each once).
    void removeEntries(const Order& positions);

    mutable std::recursive_mutex _lock;
    Entries _entries;
    Order _order;
    AttributeMap _attributes;
    std::unique_ptr<ChangeSignal> _changeSignal;
};

} // namespace utility
} // namespace vormek
