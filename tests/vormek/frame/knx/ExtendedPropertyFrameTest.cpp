// The eleven extended property frames: defaults, header and field accessors, minimum lengths,
// descriptions and the matching of answers to requests.
#include "frame/FrameException.h"
#include "frame/knx/FunctionPropertyExt.h"
#include "frame/knx/PropertyExtDescription.h"
#include "frame/knx/PropertyExtValue.h"
#include "support/KnxFrameTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vormek::frame;
using namespace vormek::frame::knx;
using namespace talvo::test::knx;
using vormek::utility::PropertyCollection;

namespace {

// The bytes of a received answer as the services rebuild them: the 10-bit APCI as two bytes,
// then the payload.
template <typename Frame>
Frame loadAnswer(unsigned short apci, const Bytes& payload) {
    // Byte 0 gets the top two bits of the APCI and byte 1 the low eight, so 0x1D6 becomes 01 D6.
    Bytes apdu{static_cast<unsigned char>(apci >> 8), static_cast<unsigned char>(apci & 0xFF)};
    apdu.insert(apdu.end(), payload.begin(), payload.end());
    // A default frame takes the bytes through assign, which skips the constructor's minimum
    // length, so answers too short for their type can be built.
    Frame frame;
    frame.assign(apdu);
    return frame;
}

// The keys in the order in which a description writes them.
template <typename Frame>
std::vector<std::string> writeOrder(const Frame& frame) {
    PropertyCollection properties;
    std::vector<std::string> order;
    // Every key set on the collection passes through its change signal, so the recorded list
    // follows the order in which toProperties writes.
    properties.changeSignal().connect([&order](const std::string& key, const Poco::Dynamic::Var&) {
        order.push_back(key);
    });
    frame.toProperties(properties);
    return order;
}

struct MinimumCase {
    const char* name;
    std::size_t minimum;
    std::function<void(const Bytes&)> build;
};

template <typename Frame>
MinimumCase minimumCase(const char* name) {
    // The minimum comes from the class's static minimumSize, so the test checks that constant
    // against its own table.
    return {name, Frame::minimumSize, [](const Bytes& bytes) { Frame frame(bytes.data(), bytes.size(), true); }};
}

}  // namespace

TEST(ExtendedPropertyFrame, DefaultFramesHoldTheirInitValues) {
    // All these frames share one header. The APCI is in bytes 0-1 and the interface object type in
    // bytes 2-3. A 12-bit object instance uses byte 4 and the high nibble of byte 5, and a 12-bit
    // property id uses the low nibble of byte 5 and byte 6. So 00 10 01 gives instance 1 and
    // property 1.
    EXPECT_EQ(FunctionPropertyExtCommand().getBytes(), hex("01 D4 00 00 00 10 01"));
    EXPECT_EQ(FunctionPropertyExtStateRead().getBytes(), hex("01 D5 00 00 00 10 01"));
    // The state response adds a return code at byte 7.
    EXPECT_EQ(FunctionPropertyExtStateResponse().getBytes(), hex("01 D6 00 00 00 10 01 00"));
    // The description read adds bytes 7-8, a four-bit description type above a 12-bit property
    // index, here index 1. The response adds eight zero bytes for the description itself.
    EXPECT_EQ(PropertyExtDescriptionRead().getBytes(), hex("01 D2 00 00 00 10 01 00 01"));
    EXPECT_EQ(PropertyExtDescriptionResponse().getBytes(), hex("01 D3 00 00 00 10 01 00 01 00 00 00 00 00 00 00 00"));
    // The value frames add a one-byte element count 1 at byte 7 and a big-endian start index 1 at
    // bytes 8-9.
    EXPECT_EQ(PropertyExtValueRead().getBytes(), hex("01 CC 00 00 00 10 01 01 00 01"));
    EXPECT_EQ(PropertyExtValueResponse().getBytes(), hex("01 CD 00 00 00 10 01 01 00 01"));

    const FunctionPropertyExtCommand command;
    EXPECT_EQ(command.getApci(), 0x1D4);
    EXPECT_EQ(command.getInterfaceObjectType(), 0);
    EXPECT_EQ(command.getObjectInstance(), 1);
    EXPECT_EQ(command.getPropertyId(), 1);
    // Capacity is 7, the size of the default command, which carries no data bytes.
    EXPECT_EQ(command.getCapacity(), 7u);
}

TEST(ExtendedPropertyFrame, ConstructorsOverBytesTestOnlyTheLength) {
    const std::vector<MinimumCase> cases{
        minimumCase<FunctionPropertyExtCommand>("FunctionPropertyExtCommand"),
        minimumCase<FunctionPropertyExtStateRead>("FunctionPropertyExtStateRead"),
        minimumCase<FunctionPropertyExtStateResponse>("FunctionPropertyExtStateResponse"),
        minimumCase<PropertyExtDescriptionRead>("PropertyExtDescriptionRead"),
        minimumCase<PropertyExtDescriptionResponse>("PropertyExtDescriptionResponse"),
        minimumCase<PropertyExtValueRead>("PropertyExtValueRead"),
        minimumCase<PropertyExtValueResponse>("PropertyExtValueResponse"),
        minimumCase<PropertyExtValueWriteCon>("PropertyExtValueWriteCon"),
        minimumCase<PropertyExtValueWriteConRes>("PropertyExtValueWriteConRes"),
        minimumCase<PropertyExtValueWriteUnCon>("PropertyExtValueWriteUnCon"),
        minimumCase<PropertyExtValueInfoReport>("PropertyExtValueInfoReport"),
    };
    // In the same order as the cases: 7 for the bare header, 8 with a return code, 9 with
    // description type and index, 10 with element count and start index, 11 with a return code
    // after those, and 17 for a full description response.
    const std::vector<std::size_t> expected{7, 7, 8, 9, 17, 10, 10, 10, 11, 10, 10};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(cases[i].minimum, expected[i]);
        // Bytes of another service (a group value write) are accepted when long enough.
        const Bytes enough(cases[i].minimum, 0x80);
        EXPECT_EQ(codeThrownBy([&] { cases[i].build(enough); }), 0);
        const Bytes tooFew(cases[i].minimum - 1, 0x80);
        EXPECT_EQ(codeThrownBy([&] { cases[i].build(tooFew); }), BufferTooSmallCode);
    }
}

TEST(ExtendedPropertyFrame, HeaderSettersKeepTheNeighbouringNibbles) {
    FunctionPropertyExtCommand frame;
    // The object instance keeps only its low 12 bits, so 0x1ABC becomes 0xABC. Byte 4 takes 0xAB
    // and the high nibble of byte 5 takes 0xC, while the low nibble, the top of the property id,
    // stays 0.
    frame.setObjectInstance(0x1ABC);
    EXPECT_EQ(frame.getByte(4), 0xAB);
    EXPECT_EQ(frame.getByte(5), 0xC0);
    EXPECT_EQ(frame.getObjectInstance(), 0xABC);
    EXPECT_EQ(frame.getPropertyId(), 0x001);

    frame.setPropertyId(0xFFF);
    // The order tests the other direction: the property id sets the low nibble of byte 5 to 0xF,
    // and clearing the instance afterwards must leave that nibble alone.
    frame.setObjectInstance(0);
    EXPECT_EQ(frame.getPropertyId(), 0xFFF);
    EXPECT_EQ(frame.getObjectInstance(), 0);

    // The interface object type fills bytes 2-3 whole, big-endian.
    frame.setInterfaceObjectType(0xC388);
    EXPECT_EQ(frame.getBytes(2, 2), hex("C3 88"));
    EXPECT_EQ(frame.getInterfaceObjectType(), 0xC388);
}

TEST(ExtendedPropertyFrame, InitWritesTheApciButLeavesTheTransportBits) {
    // Byte 0 keeps its upper six bits 0xFC and takes the APCI's top bits, giving 0xFD. Init writes
    // object instance 1, property id 1 and index 1 over the 0xFF and 0x55 0x66 bytes, yet leaves
    // the interface object type 0x1234 as given.
    EXPECT_EQ(initialised<PropertyExtDescriptionRead>(hex("FC 00 12 34 FF FF FF 55 66")),
              hex("FD D2 12 34 00 10 01 00 01"));
}

TEST(ExtendedPropertyFrame, DescriptionWritesFrameKeysFirstThenFieldsInByteOrder) {
    const FunctionPropertyExtCommand command;
    // The four frame keys come first, then the APCI, then each field in order of its offset. Data
    // is last and empty, since the default command ends at byte 7.
    EXPECT_EQ(writeOrder(command),
              (std::vector<std::string>{"frame.data", "frame.size", "frame.protocol", "frame.name", "apci",
                                        "interface_object_type", "object_instance", "property_id", "data"}));
    const PropertyCollection properties = describe(command);
    EXPECT_EQ(valueOf<std::string>(properties, "frame.protocol"), "knx");
    EXPECT_EQ(valueOf<std::string>(properties, "frame.name"), "FunctionPropertyExtCommand");
    EXPECT_EQ(valueOf<unsigned int>(properties, "frame.size"), 7u);
    EXPECT_EQ(valueOf<unsigned short>(properties, "apci"), 0x1D4);
    EXPECT_EQ(valueOf<unsigned short>(properties, "interface_object_type"), 0);
    EXPECT_EQ(valueOf<unsigned short>(properties, "object_instance"), 1);
    EXPECT_EQ(valueOf<unsigned short>(properties, "property_id"), 1);
    EXPECT_EQ(valueOf<Bytes>(properties, "data"), Bytes());
}

TEST(ExtendedPropertyFrame, FieldsBeyondTheBytesAreDescribedAsUnreadable) {
    FunctionPropertyExtCommand frame;
    // Five bytes cover the APCI and the interface object type 0x000B, but only byte 4 of the
    // instance, which needs byte 5 as well.
    frame.assign(hex("01 D4 00 0B 00"));
    const PropertyCollection properties = describe(frame);
    EXPECT_EQ(valueOf<unsigned short>(properties, "apci"), 0x1D4);
    EXPECT_EQ(valueOf<unsigned short>(properties, "interface_object_type"), 11);
    // Each field past the end is marked unreadable and the description goes on, while the getter
    // for the same field throws.
    for (const char* key : {"object_instance", "property_id", "data"})
        EXPECT_TRUE(isUnreadable(properties, key)) << key;
    EXPECT_EQ(codeThrownBy([&] { frame.getPropertyId(); }), OutOfBoundsCode);
}

TEST(FunctionPropertyExt, SetDataGrowsTheRequestButNeverShrinksIt) {
    FunctionPropertyExtCommand command;
    // An empty data buffer leaves the size at the header's seven bytes.
    command.setData(Buffer(Bytes{}));
    EXPECT_EQ(command.getSize(), 7u);

    command.setData(Buffer(hex("AA BB CC")));
    EXPECT_EQ(command.getBytes(), hex("01 D4 00 00 00 10 01 AA BB CC"));
    EXPECT_EQ(valueOf<Bytes>(describe(command), "data"), hex("AA BB CC"));

    // A shorter buffer overwrites from byte 7 only. The old BB CC past it stay, and the size stays
    // 10.
    command.setData(Buffer(hex("DD")));
    EXPECT_EQ(command.getBytes(), hex("01 D4 00 00 00 10 01 DD BB CC"));

    FunctionPropertyExtStateRead stateRead;
    // The state read also takes data from byte 7, growing to eight bytes.
    stateRead.setData(Buffer(hex("01")));
    EXPECT_EQ(stateRead.getBytes(), hex("01 D5 00 00 00 10 01 01"));
}

TEST(FunctionPropertyExt, StateResponseReadsReturnCodeAndData) {
    const Bytes bytes = hex("01 D6 C3 88 00 10 35 00 01 02");
    // Property id 0x35 joins the low nibble 0 of byte 5 with byte 6. The return code is byte 7 and
    // data starts at byte 8.
    const FunctionPropertyExtStateResponse response(bytes.data(), bytes.size(), true);
    EXPECT_EQ(response.getInterfaceObjectType(), 0xC388);
    EXPECT_EQ(response.getObjectInstance(), 1);
    EXPECT_EQ(response.getPropertyId(), 0x35);
    EXPECT_EQ(response.getReturnCode(), 0);
    EXPECT_EQ(response.getData().getBytes(), hex("01 02"));
    EXPECT_EQ(response.getData().getData(), bytes.data() + 8);  // a view, no copy

    const PropertyCollection properties = describe(response);
    EXPECT_EQ(valueOf<unsigned char>(properties, "return_code"), 0);
    EXPECT_EQ(valueOf<Bytes>(properties, "data"), hex("01 02"));
}

TEST(FunctionPropertyExt, AnswerMatchesOnObjectTypeInstanceAndPropertyOnly) {
    FunctionPropertyExtCommand request;
    request.setInterfaceObjectType(0xC388);
    request.setObjectInstance(1);
    request.setPropertyId(0x35);
    request.setData(Buffer(hex("01 02 03")));

    // A nonzero return code and extra data do not stop a match, and the request's own data is not
    // compared either.
    EXPECT_TRUE(loadAnswer<FunctionPropertyExtStateResponse>(0x1D6, hex("C3 88 00 10 35 F1 AA")).isAnswerTo(request));
    EXPECT_TRUE(loadAnswer<FunctionPropertyExtStateResponse>(0x1D6, hex("C3 88 00 10 35 00")).isAnswerTo(request));
    // Property 0x33, instance 2 from 00 20, APCI 0x1D5 and a five-byte frame each fail the match.
    EXPECT_FALSE(loadAnswer<FunctionPropertyExtStateResponse>(0x1D6, hex("C3 88 00 10 33 00")).isAnswerTo(request));
    EXPECT_FALSE(loadAnswer<FunctionPropertyExtStateResponse>(0x1D6, hex("C3 88 00 20 35 00")).isAnswerTo(request));
    EXPECT_FALSE(loadAnswer<FunctionPropertyExtStateResponse>(0x1D5, hex("C3 88 00 10 35 00")).isAnswerTo(request));
    EXPECT_FALSE(loadAnswer<FunctionPropertyExtStateResponse>(0x1D6, hex("C3 88 00")).isAnswerTo(request));

    FunctionPropertyExtStateRead stateRead;
    stateRead.setInterfaceObjectType(0xC388);
    stateRead.setPropertyId(0x35);
    // The state read left its object instance at the default 1, which is what the answer carries.
    EXPECT_TRUE(loadAnswer<FunctionPropertyExtStateResponse>(0x1D6, hex("C3 88 00 10 35 00")).isAnswerTo(stateRead));
}

TEST(FunctionPropertyExt, AnswerWithoutReturnCodeIsSkipped) {
    FunctionPropertyExtCommand request;
    request.setInterfaceObjectType(0xC388);
    request.setPropertyId(0x35);
    // Seven bytes carry the whole header but no return code: reading the results would fail, so
    // the answer must not be taken and the wait goes on for the real one.
    const auto shortAnswer = loadAnswer<FunctionPropertyExtStateResponse>(0x1D6, hex("C3 88 00 10 35"));
    EXPECT_FALSE(shortAnswer.isValid());
    EXPECT_FALSE(shortAnswer.isAnswerTo(request));
    EXPECT_EQ(codeThrownBy([&] { shortAnswer.getReturnCode(); }), OutOfBoundsCode);
    EXPECT_TRUE(isUnreadable(describe(shortAnswer), "return_code"));

    // The same seven bytes are a valid state read: the constructors test only the length.
    const Bytes bytes = hex("01 D6 C3 88 00 10 35");
    EXPECT_EQ(codeThrownBy([&] { FunctionPropertyExtStateResponse(bytes.data(), bytes.size(), true); }),
              BufferTooSmallCode);
    EXPECT_EQ(codeThrownBy([&] { FunctionPropertyExtStateRead(bytes.data(), bytes.size(), true); }), 0);
}

TEST(PropertyExtDescription, ResponseFieldsAndDescription) {
    // Bytes 9-10 hold main DPT 1 and bytes 11-12 sub DPT 1. Byte 13, 0x92, gives write enabled
    // from bit 7 and data type 0x12 from its low six bits. Bytes 14-15 hold maximum elements 1,
    // and byte 16 holds read level 3 in the high nibble and write level 2 in the low.
    const Bytes bytes = hex("01 D3 00 11 00 10 01 00 00 00 01 00 01 92 00 01 32");
    const PropertyExtDescriptionResponse response(bytes.data(), bytes.size(), true);
    EXPECT_EQ(response.getInterfaceObjectType(), 17);
    EXPECT_EQ(response.getObjectInstance(), 1);
    EXPECT_EQ(response.getPropertyId(), 1);
    EXPECT_EQ(response.getPropertyIndex(), 0);
    EXPECT_EQ(response.getMainDpt(), 1);
    EXPECT_EQ(response.getSubDpt(), 1);
    EXPECT_EQ(response.getWriteEnabled(), 1);
    EXPECT_EQ(response.getPropertyDataType(), 0x12);
    EXPECT_EQ(response.getMaxNumberOfElements(), 1);
    EXPECT_EQ(response.getReadLevelAccess(), 3);
    EXPECT_EQ(response.getWriteLevelAccess(), 2);

    const PropertyCollection properties = describe(response);
    EXPECT_EQ(valueOf<std::string>(properties, "frame.name"), "PropertyExtDescriptionResponse");
    EXPECT_EQ(valueOf<unsigned char>(properties, "description_type"), 0);
    EXPECT_EQ(valueOf<unsigned short>(properties, "property_index"), 0);
    EXPECT_EQ(valueOf<unsigned short>(properties, "main_dpt"), 1);
    EXPECT_EQ(valueOf<unsigned short>(properties, "sub_dpt"), 1);
    EXPECT_EQ(valueOf<unsigned char>(properties, "write_enabled"), 1);
    EXPECT_EQ(valueOf<unsigned char>(properties, "pdt"), 0x12);
    EXPECT_EQ(valueOf<unsigned short>(properties, "max_nr_of_elem"), 1);
    EXPECT_EQ(valueOf<unsigned char>(properties, "read_level_access"), 3);
    EXPECT_EQ(valueOf<unsigned char>(properties, "write_level_access"), 2);
}

TEST(PropertyExtDescription, BitFieldsOfTheSharedBytes) {
    // 0x40 sets only bit 6 of byte 13, which belongs to neither write enabled (bit 7) nor the data
    // type (bits 5-0), so both read 0.
    Bytes bytes = hex("01 D3 00 11 00 10 01 A5 67 00 01 00 01 40 00 01 32");
    PropertyExtDescriptionResponse response(bytes.data(), bytes.size(), true);
    EXPECT_EQ(response.getWriteEnabled(), 0);
    EXPECT_EQ(response.getPropertyDataType(), 0);
    // Built with true, the response reads the caller's bytes in place, so the change to bytes[13]
    // shows in the next getter call.
    bytes[13] = 0xFF;
    EXPECT_EQ(response.getWriteEnabled(), 1);
    EXPECT_EQ(response.getPropertyDataType(), 0x3F);

    const PropertyCollection properties = describe(response);
    // Bytes 7-8, A5 67, split into description type 0xA from the high nibble and index 0x567 from
    // the remaining twelve bits.
    EXPECT_EQ(valueOf<unsigned char>(properties, "description_type"), 10);
    EXPECT_EQ(valueOf<unsigned short>(properties, "property_index"), 0x567);

    bytes[7] = 0x50;
    // Setting the index keeps the description type nibble 5 from 0x50, giving 51 23.
    response.setPropertyIndex(0x123);
    EXPECT_EQ(response.getBytes(7, 2), hex("51 23"));

    PropertyExtDescriptionRead read;
    // 0xFFF fills the index and leaves the default type nibble 0, so byte 7 becomes 0x0F.
    read.setPropertyIndex(0xFFF);
    EXPECT_EQ(read.getBytes(7, 2), hex("0F FF"));
}

TEST(PropertyExtDescription, DefaultResponseDescribesZeros) {
    const PropertyCollection properties = describe(PropertyExtDescriptionResponse());
    // The default response has index 1 from bytes 7-8 and zeros in all eight description bytes.
    EXPECT_EQ(valueOf<unsigned short>(properties, "property_index"), 1);
    for (const char* key : {"main_dpt", "sub_dpt", "max_nr_of_elem"})
        EXPECT_EQ(valueOf<unsigned short>(properties, key), 0) << key;
    for (const char* key : {"description_type", "write_enabled", "pdt", "read_level_access", "write_level_access"})
        EXPECT_EQ(valueOf<unsigned char>(properties, key), 0) << key;
}

TEST(PropertyExtDescription, AnswerMatchesOnObjectTypeAndInstance) {
    PropertyExtDescriptionRead request;
    request.setInterfaceObjectType(17);
    request.setObjectInstance(1);
    request.setPropertyId(0x36);
    request.setPropertyIndex(0);

    const Bytes description = hex("00 00 01 00 01 92 00 01 32");
    // The six header bytes end with byte 7, the high part of the index. The first description byte
    // completes it, making seventeen bytes.
    auto answer = [&](const Bytes& header) {
        Bytes payload = header;
        payload.insert(payload.end(), description.begin(), description.end());
        return loadAnswer<PropertyExtDescriptionResponse>(0x1D3, payload);
    };
    EXPECT_TRUE(answer(hex("00 11 00 10 36 00")).isAnswerTo(request));
    // Property id and index are the service's own checks after the match.
    EXPECT_TRUE(answer(hex("00 11 00 10 01 07")).isAnswerTo(request));
    // Instance 2 and interface object type 0x12 each fail.
    EXPECT_FALSE(answer(hex("00 11 00 20 36 00")).isAnswerTo(request));
    EXPECT_FALSE(answer(hex("00 12 00 10 36 00")).isAnswerTo(request));
}

TEST(PropertyExtDescription, ShortAnswerIsSkipped) {
    PropertyExtDescriptionRead request;
    request.setInterfaceObjectType(17);
    // Header and property index only: the description itself is missing.
    const auto shortAnswer = loadAnswer<PropertyExtDescriptionResponse>(0x1D3, hex("00 11 00 10 01 00 01"));
    // Nine bytes end before the main DPT at bytes 9-10, so the answer is refused and that getter
    // throws.
    EXPECT_FALSE(shortAnswer.isAnswerTo(request));
    EXPECT_EQ(codeThrownBy([&] { shortAnswer.getMainDpt(); }), OutOfBoundsCode);

    const Bytes sixteen = hex("01 D3 00 11 00 10 01 00 01 00 01 00 01 92 00 01");
    EXPECT_EQ(codeThrownBy([&] { PropertyExtDescriptionResponse(sixteen.data(), sixteen.size(), true); }),
              BufferTooSmallCode);
    // The same sixteen bytes fall one short of the response's 17 yet pass for a read, which needs
    // only 9.
    EXPECT_EQ(codeThrownBy([&] { PropertyExtDescriptionRead(sixteen.data(), sixteen.size(), true); }), 0);
}

TEST(PropertyExtValue, ResponseDescription) {
    // Byte 0, 0x45, adds only its low two bits to the APCI 0x1CD. Property id 0x419 joins the low
    // nibble 4 of byte 5 with byte 6, 0x19. Byte 7 is the element count, bytes 8-9 the start
    // index, and the rest is data.
    const Bytes bytes = hex("45 CD 00 0B 00 14 19 01 00 01 08 00");
    const PropertyExtValueResponse response(bytes.data(), bytes.size(), true);
    EXPECT_EQ(writeOrder(response),
              (std::vector<std::string>{"frame.data", "frame.size", "frame.protocol", "frame.name", "apci",
                                        "interface_object_type", "object_instance", "property_id", "nr_of_elem",
                                        "start_index", "data"}));
    const PropertyCollection properties = describe(response);
    EXPECT_EQ(valueOf<unsigned short>(properties, "apci"), 0x1CD);
    EXPECT_EQ(valueOf<unsigned short>(properties, "interface_object_type"), 11);
    EXPECT_EQ(valueOf<unsigned short>(properties, "object_instance"), 1);
    EXPECT_EQ(valueOf<unsigned short>(properties, "property_id"), 0x419);
    EXPECT_EQ(valueOf<unsigned char>(properties, "nr_of_elem"), 1);
    EXPECT_EQ(valueOf<unsigned short>(properties, "start_index"), 1);
    EXPECT_EQ(valueOf<Bytes>(properties, "data"), hex("08 00"));
    EXPECT_EQ(response.getData().getBytes(), hex("08 00"));
}

TEST(PropertyExtValue, TrailingFieldOfEachClass) {
    // The APCI 0x1CE belongs to none of these classes, yet each accepts it, since the constructors
    // test only the length. Ten bytes give each an empty data field.
    const Bytes ten = hex("01 CE 00 0B 00 14 19 01 00 01");
    for (const auto& [name, data] : std::vector<std::pair<std::string, PropertyCollection>>{
             {"PropertyExtValueResponse", describe(PropertyExtValueResponse(ten.data(), ten.size(), true))},
             {"PropertyExtValueWriteCon", describe(PropertyExtValueWriteCon(ten.data(), ten.size(), true))},
             {"PropertyExtValueWriteUnCon", describe(PropertyExtValueWriteUnCon(ten.data(), ten.size(), true))},
             {"PropertyExtValueInfoReport", describe(PropertyExtValueInfoReport(ten.data(), ten.size(), true))}}) {
        EXPECT_EQ(valueOf<std::string>(data, "frame.name"), name);
        EXPECT_EQ(valueOf<Bytes>(data, "data"), Bytes()) << name;
    }

    const Bytes twelve = hex("01 CF 00 0B 00 14 19 01 00 01 F2 77");
    const PropertyCollection result = describe(PropertyExtValueWriteConRes(twelve.data(), twelve.size(), true));
    // The confirmed write result has a return code at byte 10 in place of data, and its byte 11 is
    // not described.
    EXPECT_EQ(valueOf<unsigned char>(result, "return_code"), 0xF2);
    EXPECT_FALSE(result.hasProperty("data"));

    const PropertyCollection read = describe(PropertyExtValueRead(twelve.data(), twelve.size(), true));
    EXPECT_FALSE(read.hasProperty("data"));
    // The read has no trailing field, yet its size still counts all twelve bytes.
    EXPECT_EQ(valueOf<unsigned int>(read, "frame.size"), 12u);
}

TEST(PropertyExtValue, ShortResponseDescribesWhatItHas) {
    PropertyExtValueResponse response;
    // Eight bytes reach the element count at byte 7 but not the start index at bytes 8-9, so both
    // the index and the data after it are unreadable.
    response.assign(hex("01 CD 00 0B 00 14 19 01"));
    PropertyCollection properties = describe(response);
    EXPECT_EQ(valueOf<unsigned char>(properties, "nr_of_elem"), 1);
    EXPECT_TRUE(isUnreadable(properties, "start_index"));
    EXPECT_TRUE(isUnreadable(properties, "data"));

    response.assign(hex("01 CD 00 0B 00 14 19 01 00 01"));
    properties = describe(response);
    // With ten bytes the start index is complete and the data field is readable but empty.
    EXPECT_EQ(valueOf<Bytes>(properties, "data"), Bytes());
    EXPECT_EQ(response.getData().getSize(), 0u);
}

TEST(PropertyExtValue, StartIndexIsBigEndian) {
    PropertyExtValueRead read;
    // 258 is 0x0102, written high byte first at bytes 8-9 after the count 3 at byte 7.
    read.setStartIndex(258);
    read.setNumberOfElements(3);
    EXPECT_EQ(read.getBytes(7, 3), hex("03 01 02"));
    EXPECT_EQ(read.getStartIndex(), 258);
    EXPECT_EQ(read.getNumberOfElements(), 3);
}

TEST(PropertyExtValue, AnswerMatchesOnObjectPropertyAndStartIndex) {
    PropertyExtValueRead request;
    request.setInterfaceObjectType(0);
    request.setObjectInstance(1);
    request.setPropertyId(0xC9);
    request.setNumberOfElements(1);
    request.setStartIndex(1);

    // The element count is not compared: answers with 1 and with 0 elements both match.
    EXPECT_TRUE(loadAnswer<PropertyExtValueResponse>(0x1CD, hex("00 00 00 10 C9 01 00 01 08 00")).isAnswerTo(request));
    // A refusal carries 0 elements and still answers the read.
    EXPECT_TRUE(loadAnswer<PropertyExtValueResponse>(0x1CD, hex("00 00 00 10 C9 00 00 01 F3")).isAnswerTo(request));
    EXPECT_TRUE(loadAnswer<PropertyExtValueResponse>(0x1CD, hex("00 00 00 10 C9 00 00 01")).isAnswerTo(request));
    // Start index 2, property 0xCA, APCI 0x1CC and a nine-byte frame that stops inside the start
    // index each fail.
    EXPECT_FALSE(loadAnswer<PropertyExtValueResponse>(0x1CD, hex("00 00 00 10 C9 01 00 02 08 00")).isAnswerTo(request));
    EXPECT_FALSE(loadAnswer<PropertyExtValueResponse>(0x1CD, hex("00 00 00 10 CA 01 00 01 08 00")).isAnswerTo(request));
    EXPECT_FALSE(loadAnswer<PropertyExtValueResponse>(0x1CC, hex("00 00 00 10 C9 01 00 01 08 00")).isAnswerTo(request));
    EXPECT_FALSE(loadAnswer<PropertyExtValueResponse>(0x1CD, hex("00 00 00 10 C9 01 00")).isAnswerTo(request));
}
