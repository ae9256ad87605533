// The object-server host-security frames: wrapper and failure frame.
#include "FrameTestSupport.h"

#include "frame/FrameException.h"
#include "frame/kivosecurity/KivoSecureFrames.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::kivosecurity;
using talvo::test::describe;
using talvo::test::fromHex;
using talvo::test::initialised;
using talvo::test::valueOf;
using Bytes = std::vector<unsigned char>;

// The layout is main service at byte 0, a 6-byte sequence counter at bytes 1 to 6, the
// encapsulated data, and a 4-byte code at the end. Filling each byte with its index makes each
// slice identifiable. 11 bytes (1+6+4) leave no data, while 20 bytes leave the 9 bytes 07 to 0F.
TEST(KivoSecureWrapper, SplitsCounterDataAndCode) {
    struct Case {
        std::size_t size;
        Bytes encapsulated;
    };
    for (const Case& c : {Case{11, {}}, Case{20, fromHex("07 08 09 0A 0B 0C 0D 0E 0F")}}) {
        Bytes bytes(c.size);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i);
        bytes[0] = 0xC0;
        const auto properties = describe(KivoSecureWrapper(bytes.data(), bytes.size(), true));
        EXPECT_EQ(valueOf<std::string>(properties, "frame.protocol"), "kivosecurity");
        EXPECT_EQ(valueOf<std::string>(properties, "frame.name"), "KivoSecureWrapper");
        EXPECT_EQ(valueOf<unsigned char>(properties, "main_service"), 0xC0);
        EXPECT_EQ(valueOf<Bytes>(properties, "sequence_counter"), fromHex("01 02 03 04 05 06"));
        EXPECT_EQ(valueOf<Bytes>(properties, "encapsulated_data"), c.encapsulated);
        EXPECT_EQ(valueOf<Bytes>(properties, "message_authentication_code"),
                  Bytes(bytes.end() - 4, bytes.end()));
    }
}

TEST(KivoSecureWrapper, RefusesTenBytesAndInitWritesOnlyTheService) {
    Bytes ten = fromHex("C0 00 00 00 00 00 00 00 00 00");
    // Ten bytes are one short of the 11 needed for service, counter and code.
    EXPECT_THROW(KivoSecureWrapper(ten.data(), ten.size(), true), BufferTooSmallException);

    // The buffer is filled with 0x55 so that any byte init touched would show. Only byte 0
    // changes, to C0.
    Bytes expected(12, 0x55);
    expected[0] = 0xC0;
    EXPECT_EQ(initialised<KivoSecureWrapper>(Bytes(12, 0x55)), expected);
}

TEST(KivoSecureFailure, DescribesAndInits) {
    Bytes bytes = fromHex("C1 05");
    // The main service C1 is 193, and the failure code is the second byte. One byte is refused as
    // too small, and init writes C1 CE over zeros.
    const auto properties = describe(KivoSecureFailure(bytes.data(), bytes.size(), true));
    EXPECT_EQ(valueOf<std::string>(properties, "frame.name"), "KivoSecureFailure");
    EXPECT_EQ(valueOf<unsigned char>(properties, "main_service"), 193);
    EXPECT_EQ(valueOf<unsigned char>(properties, "failure_code"), 5);

    Bytes one = fromHex("C1");
    EXPECT_THROW(KivoSecureFailure(one.data(), one.size(), true), BufferTooSmallException);
    EXPECT_EQ(initialised<KivoSecureFailure>(Bytes(2, 0)), fromHex("C1 CE"));
}
