// The list of secret APDU fields: each entry names a field that its frame describes, from exactly
// the listed bytes, and describing such a frame logs nothing.
#include "../support/KnxFrameTestHelpers.h"
#include "frame/knx/Factory.h"
#include "frame/knx/SecretFields.h"
#include "support/ApduSamples.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vormek::frame;
using namespace vormek::frame::knx;
using namespace talvo::test::knx;
using vormek::utility::PropertyCollection;

namespace {

// Returns the first sample carrying the frame name, or empty bytes when none does, which then
// fails the size assertion in the test.
Bytes sampleOf(const std::string& frameName) {
    const auto& samples = apduSamples();
    const auto found = std::find_if(samples.begin(), samples.end(),
                                    [&](const ApduSample& sample) { return sample.name == frameName; });
    return found == samples.end() ? Bytes() : hex(found->hex);
}

std::string describedValue(const Bytes& apdu, const std::string& field) {
    const PropertyCollection properties = describe(*Factory::create(viewOf(apdu), false));
    if (!properties.hasProperty(field))
        return std::string();
    const Poco::Dynamic::Var value = properties.getProperty(field);
    // Bytes are compared as hex text and other types as their string form; "" means the field was
    // not described, so the test requires a non-empty original.
    return value.type() == typeid(Bytes) ? talvo::test::toHex(value.extract<Bytes>()) : value.convert<std::string>();
}

}  // namespace

TEST(SecretApduFields, EachEntryIsTheFieldOfItsBytes) {
    const talvo::test::LogCapture log("vormek.frame.knx.Factory", Poco::Message::PRIO_TRACE);
    // The list must hold exactly three entries.
    ASSERT_EQ(secretApduFields().size(), 3u);
    for (const SecretApduField& secret : secretApduFields()) {
        SCOPED_TRACE(secret.frameName + " " + secret.field);
        const Bytes apdu = sampleOf(secret.frameName);
        ASSERT_GE(apdu.size(), secret.offset + secret.length);
        const PropertyCollection properties = describe(*Factory::create(viewOf(apdu), false));
        EXPECT_EQ(valueOf<std::string>(properties, "frame.name"), secret.frameName);
        const std::string original = describedValue(apdu, secret.field);
        ASSERT_FALSE(original.empty());
        // Starts at byte 2 so the APCI, and with it the frame class, stays the same; XOR with 0x5A
        // changes every byte, and the field must change for exactly the bytes in [offset, offset +
        // length), e.g. bytes 2-5 for offset 2 and length 4.
        for (std::size_t i = 2; i < apdu.size(); ++i) {
            Bytes changed = apdu;
            changed[i] ^= 0x5A;
            const bool inside = i >= secret.offset && i < secret.offset + secret.length;
            EXPECT_EQ(describedValue(changed, secret.field) != original, inside) << "byte " << i;
        }
        // The lookup agrees with the list for each entry.
        EXPECT_TRUE(isSecretApduField(secret.frameName, secret.field));
    }
    // Frame names that do appear in samples, paired with fields that are not listed, must not
    // count as secret.
    EXPECT_FALSE(isSecretApduField("KeyWrite", "level"));
    EXPECT_FALSE(isSecretApduField("AuthorizeResponse", "key"));
    // Trace level catches everything, so describing these frames, original or changed, must log
    // nothing at all.
    EXPECT_TRUE(log.lines().empty());
}
