/*
 * Tests PropertyCollection, a lock-guarded map from dotted keys to Poco Var values, plus a
 * separate attribute map. Each setProperty goes through the virtual setPropertyImpl and emits the
 * change signal. Keys are listed in byte order. merge and copyTo copy or move entries selected by
 * key prefix, can prepend a new prefix and never carry entries marked secret. RecordingCollection
 * overrides the virtual write to log keys and run a hook, and exposes the recursive lock.
 * heldElsewhere then probes that lock from a second thread to check whether it is held during a
 * write, a copy or after an exception.
 */
#include "utility/PropertyCollection.h"

#include "utility/PropertyAttributes.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

using Poco::Dynamic::Var;
using vormek::utility::PropertyCollection;

namespace {

// Exposes the lock and records every virtual write, as a connector's override would see it.
class RecordingCollection : public PropertyCollection
{
public:
    using PropertyCollection::propertyLock;

    // Keys in write order, with repeats kept, so a double write to one key shows twice.
    std::vector<std::string> writtenKeys;
    // Runs after each stored write. Tests use it to probe both locks or to change the collection
    // in the middle of a copy.
    std::function<void()> onWrite;

protected:
    void setPropertyImpl(const std::string& key, const Var& value) override
    {
        // The base class stores the value before the key is recorded and the hook runs, so the
        // hook already sees the new value.
        PropertyCollection::setPropertyImpl(key, value);
        writtenKeys.push_back(key);
        if (onWrite)
            onWrite();
    }
};

// True when another thread cannot take the lock right now.
bool heldElsewhere(std::recursive_mutex& lock)
{
    // A recursive mutex lets its owning thread lock it again, so the probe must run on a new
    // thread (launch::async forces one). get() waits for the answer.
    return std::async(std::launch::async, [&lock] {
               if (!lock.try_lock())
                   return true;
               // The probe releases the lock at once, so it never changes who holds it.
               lock.unlock();
               return false;
           }).get();
}

std::vector<std::string> keysOf(const PropertyCollection& collection)
{
    std::vector<std::string> keys;
    // getKeys appends to the vector it is given, so the helper starts from an empty one.
    collection.getKeys(keys);
    return keys;
}

TEST(PropertyCollectionTest, EveryWriteEmitsTheChangeSignalWhileLocked)
{
    PropertyCollection collection;
    std::vector<std::pair<std::string, int>> seen;
    collection.changeSignal().connect([&](const std::string& key, const Var& value) {
        // Slots may read the same collection again: the lock is recursive.
        seen.emplace_back(key, collection.getProperty(key).convert<int>());
        EXPECT_EQ(value.convert<int>(), seen.back().second);
    });

    collection.setProperty("knx.protocol", 4);
    // Writing the same value again emits again; there is no change detection.
    collection.setProperty("knx.protocol", 4);

    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"knx.protocol", 4}, {"knx.protocol", 4}}));
}

TEST(PropertyCollectionTest, ValuesKeepTheirExactType)
{
    PropertyCollection collection;
    // 3u is kept as unsigned int and not widened or converted to another integer type.
    collection.setProperty("frame.size", 3u);
    collection.setProperty("frame.data", std::vector<unsigned char>{1, 2, 3});
    EXPECT_EQ(collection.getProperty("frame.size").type(), typeid(unsigned int));
    EXPECT_EQ(collection.getProperty("frame.data").type(), typeid(std::vector<unsigned char>));
}

TEST(PropertyCollectionTest, MissingKeyReadsFailOrGiveTheDefaultWithoutInserting)
{
    PropertyCollection collection;
    try
    {
        collection.getProperty("port.type");
        FAIL() << "no exception";
    }
    catch (const Poco::NotFoundException& e)
    {
        // The message is the bare key; displayText prefixes Poco's "Not found: ", and no error
        // code is set.
        EXPECT_EQ(e.message(), "port.type");
        EXPECT_EQ(e.displayText(), "Not found: port.type");
        EXPECT_EQ(e.code(), 0);
    }
    // The overload with a default returns the default and does not insert the key, as the next two
    // checks confirm.
    EXPECT_EQ(collection.getProperty("port.type", 7).convert<int>(), 7);
    EXPECT_FALSE(collection.hasProperty("port.type"));
    EXPECT_TRUE(collection.isEmpty());
}

TEST(PropertyCollectionTest, EmptyValuesAndStrictStringReads)
{
    PropertyCollection collection;
    // An empty Var is still a stored key, and isPropertyEmpty reports it the same way as a missing
    // one.
    collection.setProperty("empty", Var());
    collection.setProperty("number", 5);
    collection.setProperty("text", std::string("abc"));

    EXPECT_TRUE(collection.hasProperty("empty"));
    EXPECT_TRUE(collection.isPropertyEmpty("empty"));
    EXPECT_TRUE(collection.isPropertyEmpty("missing"));
    EXPECT_FALSE(collection.isPropertyEmpty("number"));

    EXPECT_EQ(collection.getStringProperty("text"), "abc");
    // getStringProperty converts nothing: an empty value, an int and a missing key each throw a
    // different exception type.
    EXPECT_THROW(collection.getStringProperty("empty"), Poco::InvalidAccessException);
    EXPECT_THROW(collection.getStringProperty("number"), Poco::BadCastException);
    EXPECT_THROW(collection.getStringProperty("missing"), Poco::NotFoundException);
}

TEST(PropertyCollectionTest, RemovingPropertiesKeepsAttributesAndEmitsNothing)
{
    PropertyCollection collection;
    collection.setProperty("port.type", std::string("usb"));
    collection.setProperty("port.name", std::string("a"));
    collection.setAttribute("port.type.description", std::string("Port Type"));
    int signals = 0;
    collection.changeSignal().connect([&](const std::string&, const Var&) { ++signals; });

    collection.removeProperty("port.name");
    // Removing a key that is already gone does nothing and does not throw.
    collection.removeProperty("port.name");
    EXPECT_EQ(keysOf(collection), std::vector<std::string>{"port.type"});
    // clearProperties drops properties only; the attribute stays, and no removal emits the change
    // signal.
    collection.clearProperties();

    EXPECT_TRUE(collection.isEmpty());
    EXPECT_TRUE(collection.hasAttribute("port.type.description"));
    EXPECT_EQ(signals, 0);
}

TEST(PropertyCollectionTest, KeysAreAppendedInByteOrder)
{
    PropertyCollection collection;
    // Keys are inserted unordered. Byte order puts "Z" (0x5A) before "a" (0x61) and "frame" before
    // "frame.data".
    for (const char* key : {"frame.size", "a", "Z", "x.frame.data", "frame.data", "frame"})
        collection.setProperty(key, 0);

    std::vector<std::string> keys{"kept"};
    collection.getKeys(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"kept", "Z", "a", "frame", "frame.data", "frame.size", "x.frame.data"}));

    std::vector<std::string> prefixed;
    // The prefix is a literal string, so "frame" and "x.frame.data" are excluded, and the second
    // call appends the same two keys again.
    collection.getKeys("frame.", prefixed);
    collection.getKeys("frame.", prefixed);
    EXPECT_EQ(prefixed, (std::vector<std::string>{"frame.data", "frame.size", "frame.data", "frame.size"}));

    std::vector<std::string> all;
    collection.getKeys("", all);
    EXPECT_EQ(all.size(), 6u);
}

TEST(PropertyCollectionTest, MergeFiltersPrefixesAndOverwrites)
{
    struct Case {
        const char* filter;
        const char* prefix;
        bool overwrite;
        std::map<std::string, int> expected;
    };
    // Each case starts from a target with frame.data = 9 and sub.frame.data = 9. For example,
    // filter "frame." with prefix "sub" maps source frame.data (1) onto sub.frame.data: it stays 9
    // without overwrite and becomes 1 with it. The new prefix is joined with a dot, as the
    // additional_info case shows.
    const std::vector<Case> cases = {
        {"", "", false, {{"frame.data", 9}, {"sub.frame.data", 9}, {"x.frame.data", 2}, {"other", 3}}},
        {"", "", true, {{"frame.data", 1}, {"sub.frame.data", 9}, {"x.frame.data", 2}, {"other", 3}}},
        {"frame.", "", true, {{"frame.data", 1}, {"sub.frame.data", 9}}},
        {"frame.", "sub", false, {{"frame.data", 9}, {"sub.frame.data", 9}}},
        {"frame.", "sub", true, {{"frame.data", 9}, {"sub.frame.data", 1}}},
        {"", "additional_info", false,
         {{"frame.data", 9}, {"sub.frame.data", 9}, {"additional_info.frame.data", 1},
          {"additional_info.x.frame.data", 2}, {"additional_info.other", 3}}},
    };
    PropertyCollection source;
    source.setProperty("frame.data", 1);
    source.setProperty("x.frame.data", 2);
    source.setProperty("other", 3);
    // Source attributes are not carried over; the target's attribute map is checked to stay empty.
    source.setAttribute("frame.data.description", std::string("Data"));

    for (const auto& c : cases)
    {
        // The moving merge takes the same entries as the copying one.
        for (const bool moving : {false, true})
        {
            SCOPED_TRACE(std::string(c.filter) + "|" + c.prefix + "|" + (c.overwrite ? "overwrite" : "keep") +
                         (moving ? "|moving" : ""));
            PropertyCollection target;
            target.setProperty("frame.data", 9);
            target.setProperty("sub.frame.data", 9);
            int signals = 0;
            target.changeSignal().connect([&](const std::string&, const Var&) { ++signals; });

            // Each round moves a fresh copy, so the source keeps its three keys for the next
            // round.
            PropertyCollection handedOver(source);
            if (moving)
                target.merge(c.filter, c.prefix, std::move(handedOver), c.overwrite);
            else
                target.merge(c.filter, c.prefix, source, c.overwrite);

            std::map<std::string, int> actual;
            for (const auto& key : keysOf(target))
                actual[key] = target.getProperty(key).convert<int>();
            EXPECT_EQ(actual, c.expected);
            // Entries arriving by merge emit no change signal on the target.
            EXPECT_EQ(signals, 0);
            EXPECT_TRUE(target.getAttributes().empty());
            EXPECT_EQ(keysOf(source).size(), 3u);
        }
    }
}

// A moving merge that takes only some entries (by prefix, or all but the secret ones) leaves the
// rest in the source, still in key order and found by key; so does a removal in the middle.
TEST(PropertyCollectionTest, EntriesLeftByAMovingMergeOrARemovalStayInOrder)
{
    PropertyCollection source;
    for (const char* key : {"b.2", "a", "port.password", "b.1", "c", "b.3"})
        source.setProperty(key, std::string(key));
    // The secret entry is used below to show that even an unfiltered moving merge leaves it
    // behind.
    vormek::utility::setSecret(source, "port.password", true);

    PropertyCollection target;
    target.setProperty("x.b.0", std::string("kept"));
    // Only the "b." keys move, renamed to "x.b.N" and sorted in beside the existing "x.b.0".
    target.merge("b.", "x", std::move(source), false);
    EXPECT_EQ(keysOf(target), (std::vector<std::string>{"x.b.0", "x.b.1", "x.b.2", "x.b.3"}));
    EXPECT_EQ(target.getStringProperty("x.b.2"), "b.2");
    // The entries left in the source stay sorted and can still be found by key.
    EXPECT_EQ(keysOf(source), (std::vector<std::string>{"a", "c", "port.password"}));
    EXPECT_EQ(source.getStringProperty("c"), "c");

    PropertyCollection everything;
    everything.merge("", "", std::move(source), false);
    // With no filter, everything moves except the secret entry, which stays in the source.
    EXPECT_EQ(keysOf(source), std::vector<std::string>{"port.password"});
    EXPECT_EQ(keysOf(everything), (std::vector<std::string>{"a", "c"}));

    everything.setProperty("b", std::string("b"));
    everything.removeProperty("a");
    everything.setProperty("0", std::string("0"));
    // After a removal in the middle and an insert at the front, the order is still by bytes and
    // each key still finds its own value.
    EXPECT_EQ(keysOf(everything), (std::vector<std::string>{"0", "b", "c"}));
    for (const auto& key : keysOf(everything))
        EXPECT_EQ(everything.getStringProperty(key), key);
}

// Collections keep the arrays of ended ones per thread; a collection that ends after its thread's
// store of arrays (here a thread-local one made before the store) frees its arrays itself.
TEST(PropertyCollectionTest, CollectionsEndingAtThreadExit)
{
    std::thread([] {
        // A function-local thread_local is built on first use in this thread and destroyed when
        // the thread exits.
        thread_local PropertyCollection early;
        early.setProperty("early", 1);
        for (int round = 0; round < 3; ++round) {
            // Each round builds 40 keys and moves them all under the round number as prefix, so
            // "2.key.39" comes from the last round.
            PropertyCollection described;
            for (int key = 0; key < 40; ++key)
                described.setProperty("key." + std::to_string(key), key);
            early.merge("", std::to_string(round), std::move(described), false);
        }
        EXPECT_EQ(early.getProperty("2.key.39").convert<int>(), 39);
    }).join();
}

TEST(PropertyCollectionTest, HandedOverValuesAreStoredAndDerivedClassesStillSeeEveryWrite)
{
    PropertyCollection plain;
    Var bytes(std::vector<unsigned char>{1, 2});
    // The Var is moved into the collection; the next write replaces it with another temporary.
    plain.setProperty("frame.data", std::move(bytes));
    plain.setProperty("frame.data", Var(std::vector<unsigned char>{3}));
    EXPECT_EQ(plain.getProperty("frame.data").extract<std::vector<unsigned char>>(), std::vector<unsigned char>{3});

    RecordingCollection derived;
    // Writes of temporaries still go through the overridden virtual write, once per call.
    derived.setProperty("a", Var(1));
    derived.setProperty("a", Var(2));
    EXPECT_EQ(derived.writtenKeys, (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(derived.getProperty("a").convert<int>(), 2);
}

TEST(PropertyCollectionTest, MergeWithoutPrefixesAndIntoItself)
{
    PropertyCollection collection;
    collection.setProperty("a", 1);
    PropertyCollection other;
    other.setProperty("a", 2);
    other.setProperty("b", 3);

    // The two-argument merge uses no filter and no prefix. Without overwrite a stays 1 and b is
    // added; the second call then replaces a with 2.
    collection.merge(other, false);
    EXPECT_EQ(collection.getProperty("a").convert<int>(), 1);
    collection.merge(other, true);
    EXPECT_EQ(collection.getProperty("a").convert<int>(), 2);

    // Merging into itself copies only the entries present before the merge ("a" and "b"), giving
    // exactly four keys and no "copy.copy.*" keys.
    collection.merge("", "copy", collection, false);
    EXPECT_EQ(keysOf(collection), (std::vector<std::string>{"a", "b", "copy.a", "copy.b"}));
}

TEST(PropertyCollectionTest, CopyToWritesThroughTheTargetsVirtualWriteUnderBothLocks)
{
    RecordingCollection source;
    source.setProperty("input.Address", 0x1101u);
    source.setProperty("input.Count", 2);
    source.setProperty("output.Result", 1);
    source.setProperty("xinput.Other", 1);
    // The source's own setup writes are cleared so the final check shows that copyTo never writes
    // into the source.
    source.writtenKeys.clear();

    RecordingCollection target;
    std::vector<std::string> signalled;
    target.changeSignal().connect([&](const std::string& key, const Var&) { signalled.push_back(key); });
    bool bothLocksHeld = true;
    target.onWrite = [&] {
        // Both locks are probed from inside each target write, so the check fails if either
        // collection is unlocked at that point.
        bothLocksHeld = bothLocksHeld && heldElsewhere(source.propertyLock()) && heldElsewhere(target.propertyLock());
    };

    // "xinput.Other" does not start with "input." and is not copied. Unlike merge, copyTo goes
    // through the target's virtual write, so each copied key is also signalled, and its stored
    // type is kept.
    source.copyTo("input.", target);

    const std::vector<std::string> expected{"input.Address", "input.Count"};
    EXPECT_EQ(target.writtenKeys, expected);
    EXPECT_EQ(signalled, expected);
    EXPECT_TRUE(bothLocksHeld);
    EXPECT_EQ(target.getProperty("input.Address").type(), typeid(unsigned int));
    EXPECT_TRUE(source.writtenKeys.empty());
}

TEST(PropertyCollectionTest, CopyToSurvivesATargetThatRemovesSourceKeys)
{
    RecordingCollection collection;
    collection.setProperty("a", 1);
    collection.setProperty("b", 2);
    // The hook removes "b" from the very collection that is being copied into itself.
    collection.onWrite = [&] { collection.removeProperty("b"); };

    collection.copyTo("", collection);

    // After the two setup writes, copyTo still writes "b" even though the hook removed it after
    // "a", and the copy finishes without error.
    EXPECT_EQ(collection.writtenKeys, (std::vector<std::string>{"a", "b", "a", "b"}));
}

TEST(PropertyCollectionTest, TextFormListsEveryPropertyInKeyOrder)
{
    PropertyCollection collection;
    // An empty collection renders as an empty string, with no trailing newline.
    EXPECT_EQ(collection.toString(), "");

    collection.setProperty("frame.size", 3u);
    collection.setProperty("a", -1);
    collection.setProperty("Z", std::string("text"));
    collection.setProperty("frame.data", std::vector<unsigned char>{0x11, 0x0A});
    // The format is one "key::text" line per key, in byte order. Bytes render as spaced hex, an
    // unsigned int as its decimal value plus eight-digit hex, and an int as plain decimal.
    EXPECT_EQ(collection.toString(), "Z::text\na::-1\nframe.data::11 0A\nframe.size::3 = 0x00000003\n");
}

TEST(PropertyCollectionTest, SecretPropertiesAreMaskedInTextAndNeverCopiedOrMerged)
{
    PropertyCollection source;
    source.setProperty("port.password", std::string("hunter2"));
    source.setProperty("port.user", std::string("alice"));
    vormek::utility::setSecret(source, "port.password", true);

    // The secret value is replaced by eight asterisks; other entries print normally.
    EXPECT_EQ(source.toString(), "port.password::********\nport.user::alice\n");

    PropertyCollection copied;
    source.copyTo("port.", copied);
    PropertyCollection merged;
    merged.merge(source, true);
    PropertyCollection prefixed;
    prefixed.merge("port.", "saved", source, true);
    PropertyCollection handedOver(source);
    PropertyCollection moved;
    moved.merge("", "saved", std::move(handedOver), true);
    // The moving merge leaves the secret entry in the handed-over source while it moves the
    // ordinary one.
    EXPECT_TRUE(handedOver.hasProperty("port.password"));
    EXPECT_TRUE(moved.hasProperty("saved.port.user"));
    for (const PropertyCollection* target : {&copied, &merged, &prefixed, &moved}) {
        // None of the four routes (copyTo, plain merge, prefixed merge, moving merge) carries the
        // secret value under its own key or a prefixed one.
        EXPECT_EQ(target->toString().find("hunter2"), std::string::npos);
        EXPECT_FALSE(target->hasProperty("port.password"));
        EXPECT_FALSE(target->hasProperty("saved.port.password"));
    }
    EXPECT_TRUE(copied.hasProperty("port.user"));
    EXPECT_TRUE(merged.hasProperty("port.user"));
    EXPECT_TRUE(prefixed.hasProperty("saved.port.user"));

    // Unmarked again, the value is an ordinary one.
    vormek::utility::setSecret(source, "port.password", false);
    EXPECT_NE(source.toString().find("hunter2"), std::string::npos);
}

TEST(PropertyCollectionTest, CopiesTakeContentButNeitherLockNorSlots)
{
    PropertyCollection original;
    original.setProperty("port.type", std::string("usb"));
    original.setAttribute("port.type.ro", true);
    int originalSignals = 0;
    original.changeSignal().connect([&](const std::string&, const Var&) { ++originalSignals; });

    // The copy takes properties and attributes but not the connected slots, so writing to the copy
    // does not reach the original's slot.
    PropertyCollection copy(original);
    copy.setProperty("port.type", std::string("ip"));

    EXPECT_EQ(originalSignals, 0);
    EXPECT_EQ(original.getStringProperty("port.type"), "usb");
    EXPECT_EQ(copy.getStringProperty("port.type"), "ip");
    EXPECT_EQ(copy.getAttributes(), original.getAttributes());
}

TEST(PropertyCollectionTest, AssignmentReplacesContentAndKeepsOwnSlots)
{
    PropertyCollection source;
    source.setProperty("b", 2);
    source.setAttribute("b.visible", false);

    PropertyCollection target;
    target.setProperty("a", 1);
    target.setAttribute("a.ro", true);
    int targetSignals = 0;
    target.changeSignal().connect([&](const std::string&, const Var&) { ++targetSignals; });

    auto& self = target;
    // Self-assignment leaves the content as it was.
    target = self;
    EXPECT_EQ(keysOf(target), std::vector<std::string>{"a"});

    // Assignment replaces both properties and attributes, emits no signal and keeps the target's
    // own slot, which still fires on the next write.
    target = source;
    EXPECT_EQ(keysOf(target), std::vector<std::string>{"b"});
    EXPECT_EQ(target.getAttributes(), source.getAttributes());
    EXPECT_EQ(targetSignals, 0);

    target.setProperty("c", 3);
    EXPECT_EQ(targetSignals, 1);
}

TEST(PropertyCollectionTest, ThrowingSlotKeepsValueAndReleasesLock)
{
    RecordingCollection collection;
    // The slot throws after the value is stored.
    collection.changeSignal().connect([](const std::string&, const Var&) { throw std::runtime_error("slot"); });

    EXPECT_THROW(collection.setProperty("a", 1), std::runtime_error);

    EXPECT_EQ(collection.getProperty("a").convert<int>(), 1);
    // The value stays written, and the lock is released while the exception propagates.
    EXPECT_FALSE(heldElsewhere(collection.propertyLock()));
}

TEST(PropertyCollectionTest, AttributeMapIsSeparateFromProperties)
{
    PropertyCollection collection;
    collection.setAttribute("knx.protocol.description", std::string("Protocol"));
    // A second setAttribute overwrites the first, and attributes never count as properties for
    // isEmpty.
    collection.setAttribute("knx.protocol.description", std::string("Interface Protocol"));

    EXPECT_TRUE(collection.isEmpty());
    EXPECT_EQ(collection.getAttribute("knx.protocol.description", Var()).convert<std::string>(), "Interface Protocol");
    EXPECT_EQ(collection.getAttribute("knx.protocol.ro", 5).convert<int>(), 5);
    EXPECT_FALSE(collection.hasAttribute("knx.protocol.ro"));

    // setAttributes replaces the whole map, so the description set above is gone.
    collection.setAttributes({{"other.ro", true}});
    EXPECT_EQ(collection.getAttributes(), (PropertyCollection::AttributeMap{{"other.ro", true}}));
}

TEST(PropertyCollectionTest, ConcurrentAccessIsSerialised)
{
    PropertyCollection collection;
    constexpr int Writers = 4;
    constexpr int KeysPerWriter = 200;
    std::vector<std::thread> threads;
    for (int w = 0; w < Writers; ++w)
    {
        // Each writer sets 200 keys of its own plus an attribute per key, and reads its own value
        // back.
        threads.emplace_back([&collection, w] {
            for (int i = 0; i < KeysPerWriter; ++i)
            {
                const std::string key = "w" + std::to_string(w) + "." + std::to_string(i);
                collection.setProperty(key, i);
                collection.setAttribute(key + ".ro", true);
                EXPECT_EQ(collection.getProperty(key).convert<int>(), i);
            }
        });
    }
    // A reader thread runs copy, assignment, merge, copyTo and toString alongside the writers.
    // Writers only add keys, so a later snapshot is never smaller than an earlier one.
    threads.emplace_back([&collection] {
        for (int i = 0; i < 50; ++i)
        {
            PropertyCollection copy(collection);
            PropertyCollection assigned;
            assigned = collection;
            PropertyCollection merged;
            merged.merge(collection, true);
            collection.copyTo("w0.", merged);
            const std::string text = collection.toString();
            EXPECT_LE(keysOf(copy).size(), keysOf(assigned).size());
            EXPECT_LE(text.size(), collection.toString().size());
        }
    });
    for (auto& thread : threads)
        thread.join();

    // 4 writers × 200 keys gives 800 properties and 800 attributes, so no write was lost.
    EXPECT_EQ(keysOf(collection).size(), static_cast<std::size_t>(Writers * KeysPerWriter));
    EXPECT_EQ(collection.getAttributes().size(), static_cast<std::size_t>(Writers * KeysPerWriter));
}

} // namespace
