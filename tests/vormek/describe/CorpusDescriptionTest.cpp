// The packet describe of every frame of the recorded-frame corpus against its reference: per frame,
// the keys, exact value types, values and attributes of the finished description, and the writes
// that a listening collection is told of, in their order. The reference (corpus-descriptions.txt)
// holds one 64-bit digest of that text per frame; a frame whose text differs prints it, and the
// whole actual reference is written beside the test program so that a deliberate change can be
// reviewed and taken over.
#include "access/core/AccessPacket.h"
#include "support/ProtocolCorpus.h"
#include "support/TestEnvironment.h"
#include "utility/LoggerFormatter.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>

using vormek::utility::PropertyCollection;
using Var = Poco::Dynamic::Var;

namespace {

constexpr const char* ReferenceHeader =
    "# Digest of the packet describe of each recorded frame (name:protocol), made and checked by\n"
    "# tests/vormek/describe/CorpusDescriptionTest.cpp.\n";

std::string shown(const Var& value) {
    return fmt::format("{} {}", value.type().name(), vormek::utility::valueToString(value, true, true));
}

std::string describedText(const talvo::test::ProtocolFrame& frame) {
    vormek::access::AccessPacket packet(frame.bytes);
    packet.setProtocol(frame.protocol);
    std::string text;
    PropertyCollection finished;
    packet.toProperties(finished);
    std::vector<std::string> keys;
    finished.getKeys(keys);
    for (const std::string& key : keys)
        text += fmt::format("{} = {}\n", key, shown(finished.getProperty(key)));
    for (const auto& [key, value] : finished.getAttributes())
        text += fmt::format("attribute {} = {}\n", key, shown(value));
    PropertyCollection listened;
    listened.changeSignal().connect(
        [&text](const std::string& key, const Var& value) { text += fmt::format("written {} = {}\n", key, shown(value)); });
    packet.toProperties(listened);
    if (listened.toString() != finished.toString() || listened.getAttributes() != finished.getAttributes())
        text += "a listening collection ends with another description\n";
    return text;
}

// The frame's name with its protocol, which tells apart the same name recorded under two protocols.
std::string nameOf(const talvo::test::ProtocolFrame& frame) {
    std::string protocol = frame.protocol;
    std::replace(protocol.begin(), protocol.end(), ' ', '_');
    return frame.name + ":" + protocol;
}

// FNV-1a, 64 bits.
std::uint64_t digestOf(const std::string& text) {
    std::uint64_t digest = 0xCBF29CE484222325ull;
    for (const char c : text) {
        digest ^= static_cast<unsigned char>(c);
        digest *= 0x100000001B3ull;
    }
    return digest;
}

std::map<std::string, std::string> readReference(const std::string& path) {
    std::ifstream in(path);
    std::map<std::string, std::string> digests;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        std::string digest;
        if (words >> name >> digest && name[0] != '#')
            digests[name] = digest;
    }
    return digests;
}

TEST(CorpusDescription, EveryFrameDescribesAsItsReference) {
    const std::string source = talvo::test::sourcePath("");
    const std::map<std::string, std::string> reference =
        readReference(source + "/tests/fixtures/describe/corpus-descriptions.txt");
    EXPECT_FALSE(reference.empty());
    std::string actual;
    std::size_t compared = 0;
    for (const talvo::test::ProtocolFrame& frame : talvo::test::readProtocolCorpus(source)) {
        const std::string name = nameOf(frame);
        const std::string text = describedText(frame);
        const std::string digest = fmt::format("{:016x}", digestOf(text));
        actual += fmt::format("{} {}\n", name, digest);
        const auto known = reference.find(name);
        if (known == reference.end()) {
            ADD_FAILURE() << name << " has no reference; its description:\n" << text;
            continue;
        }
        ++compared;
        EXPECT_EQ(known->second, digest) << name << " now describes as:\n" << text;
    }
    EXPECT_EQ(compared, reference.size()) << "the reference names frames the corpus no longer holds";
    if (::testing::Test::HasFailure())
        std::ofstream("corpus-descriptions.actual.txt") << ReferenceHeader << actual;
}

}  // namespace
