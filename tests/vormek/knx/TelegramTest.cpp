// The telegrams of the local interface: every case of the shared table encodes to its bytes and
// decodes back to its fields; wrong codes and APCIs are not valid; lengths that the length fields
// cannot hold are refused; the APCI and TPDU classifications.
#include "support/TelegramCases.h"

#include "knx/Apci.h"
#include "knx/ApplicationScaffolds.h"
#include "knx/MaskVersionAddresses.h"
#include "knx/Telegrams.h"
#include "knx/Tpdu.h"
#include "knx/cemi/AdditionalInfo.h"
#include "knx/cemi/M_Prop.h"
#include "knx/cemi/PC_Value.h"
#include "knx/emi2/Pei.h"
#include "knx/emi2/TControlFrame.h"
#include "knx/emi2/TDataFrame.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include <cctype>

using namespace vormek::knx;
using talvo::test::knx::TelegramCase;
using talvo::test::knx::telegramCases;
using Bytes = std::vector<unsigned char>;

namespace {

// Holds no state; each TelegramCase from the shared table becomes one parameter.
class TelegramBytes : public testing::TestWithParam<TelegramCase>
{
};

// gtest parameter names may hold only letters, digits and underscores, so every other character of
// the case name becomes '_'.
std::string caseName(const testing::TestParamInfo<TelegramCase>& info)
{
    std::string name;
    for (char c : info.param.name)
        name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return name;
}

// Decodes the bytes into a fresh telegram of type T and tells whether it is valid.
template <typename T>
bool matches(const Bytes& bytes)
{
    // decode is not caught here, so a throwing read propagates to the caller, as the EXPECT_THROW
    // further down relies on.
    T telegram;
    telegram.decode(bytes);
    return telegram.isValid();
}

Bytes payloadOf(std::size_t size)
{
    Bytes bytes(size);
    // Bytes 0, 1, 2 and so on make a shifted or cut payload visible in the encoded output.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    return bytes;
}

}  // namespace

TEST_P(TelegramBytes, EncodesToItsBytes)
{
    EXPECT_EQ(GetParam().encode(), GetParam().bytes);
}

TEST_P(TelegramBytes, DecodesBackToItsFields)
{
    GetParam().checkDecoded(GetParam().bytes);
}

// Every case runs both tests above under the Knx prefix, named by caseName.
INSTANTIATE_TEST_SUITE_P(Knx, TelegramBytes, testing::ValuesIn(telegramCases()), caseName);

TEST(KnxTelegram, WrongMessageCodeOrApciIsNotValid)
{
    const Bytes authorizeResponse{0x29, 0x00, 0xBC, 0x60, 0x11, 0x05, 0x00, 0x00, 0x02, 0x43, 0xD2, 0x02};
    EXPECT_TRUE(matches<Authorize_Response_Scaffold>(authorizeResponse));
    // The same telegram as a request, and a property response in its place.
    Bytes asRequest = authorizeResponse;
    // Byte 0 is the message code; 0x11 replaces the 0x29 of the response.
    asRequest[0] = 0x11;
    EXPECT_FALSE(matches<Authorize_Response_Scaffold>(asRequest));
    Bytes otherService = authorizeResponse;
    // Byte 10 is the low APCI byte. 0xD6 together with the two APCI bits of byte 9 forms a
    // different service.
    otherService[10] = 0xD6;
    EXPECT_FALSE(matches<Authorize_Response_Scaffold>(otherService));
    EXPECT_FALSE(matches<Key_Response_Scaffold>(authorizeResponse));

    // The short memory APCI matches whatever its byte count; another short APCI does not.
    const Bytes memoryResponse{0x29, 0x00, 0xBC, 0x60, 0x11, 0x05, 0x00, 0x00, 0x04, 0x46, 0x41, 0x01, 0x16, 0x05};
    EXPECT_TRUE(matches<Memory_Response_Scaffold>(memoryResponse));
    EXPECT_FALSE(matches<DeviceDescriptor_Response_Scaffold>(memoryResponse));

    EXPECT_FALSE(matches<cemi::L_Data_Con>(Bytes{0x29, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x0A, 0x03, 0x01, 0x00, 0x81}));
    // The generic L_Data accepts the 0x29 message code that L_Data_Con refuses.
    EXPECT_TRUE(matches<cemi::L_Data>(Bytes{0x29, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x0A, 0x03, 0x01, 0x00, 0x81}));

    const Bytes propReadCon{0xFB, 0x00, 0x00, 0x01, 0x38, 0x00, 0x01, 0x07};
    // The M_PropRead.con bytes fail every class below that expects another message code or
    // service.
    EXPECT_FALSE(matches<cemi::M_PropRead_Req>(propReadCon));
    EXPECT_FALSE(matches<cemi::M_PropWrite_Con>(propReadCon));
    EXPECT_FALSE(matches<cemi::M_Prop_Con_Code0>(propReadCon));
    EXPECT_FALSE(matches<cemi::PC_GetValue_Con>(Bytes{0xAC, 0x02, 0x01, 0x17}));
    EXPECT_FALSE(matches<emi2::T_Connect_Con>(Bytes{0x88, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(matches<emi2::PEI_Identify_Con>(Bytes{0xA7, 0x11, 0x05, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(matches<emi2::PEI_Switch_Req>(Bytes{0xA8, 0, 0, 0, 0, 0, 0}));
}

TEST(KnxTelegram, TDataConnectedMatchesOnlyThePduItCarries)
{
    // A_Memory_Response with three bytes.
    const Bytes indication{0x89, 0xBC, 0, 0, 0, 0, 0x66, 0x02, 0x43, 0x01, 0x17, 0x11, 0x05, 0x07};

    emi2::T_Data_Connected_Ind memory;
    auto memoryPdu = std::make_shared<emi2::A_Memory_Response_PDU>();
    memory.setApdu(memoryPdu);
    memory.decode(indication);
    EXPECT_TRUE(memory.isValid());
    // The memory PDU keeps the byte count 3 from the APCI byte and the three data bytes that
    // follow it.
    EXPECT_EQ(memoryPdu->getApciData(), 3);
    EXPECT_EQ(memoryPdu->getPayloadFormatter().getData(), (Bytes{0x11, 0x05, 0x07}));

    emi2::T_Data_Connected_Ind property;
    property.setApdu(std::make_shared<emi2::A_PropertyValue_Response_PDU>());
    property.decode(indication);
    // The PDU set before decode decides what the telegram accepts; a property PDU refuses the
    // memory response.
    EXPECT_FALSE(property.isValid());

    EXPECT_FALSE(matches<emi2::T_Data_Connected_Con>(indication));  // the empty PDU has APCI 0
    // A null PDU is refused, so the telegram always has a PDU to decode into.
    EXPECT_THROW(memory.setApdu(nullptr), Poco::InvalidArgumentException);

    // setDefaults takes APCI and data bits from the PDU.
    emi2::T_Data_Connected_Req request;
    auto readPdu = std::make_shared<emi2::A_Memory_Read_PDU>();
    readPdu->setApciData(4);
    request.setApdu(readPdu);
    // setDefaults copies APCI 0x200 and data bits 4 from the PDU into the telegram.
    request.setDefaults();
    EXPECT_EQ(request.getApci(), 0x200);
    EXPECT_EQ(request.getApciData(), 4);
}

TEST(KnxTelegram, DecodingTooFewBytesFailsWithInvalidBuffer)
{
    PropertyValue_Response_Scaffold response;
    try {
        // The NPDU length byte says 5, but the property header is cut off after its first bytes,
        // so the read fails partway.
        response.decode(Bytes{0x29, 0x00, 0xBC, 0x60, 0x11, 0x05, 0x00, 0x00, 0x05, 0x43, 0xD6, 0x00, 0x0B, 0x00});
        FAIL() << "decoded a truncated property header";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "Invalid Buffer");
    }
    // What was read before the failing field stays.
    EXPECT_EQ(response.getSourceAddress(), 0x1105);

    cemi::L_Data any;
    EXPECT_THROW(any.decode(Bytes{}), Poco::Exception);
    EXPECT_THROW(any.decode(Bytes{0x29, 0x05, 0x01}), Poco::Exception);  // additional info beyond the end
    // A data TPDU needs its APCI byte; a control TPDU does not.
    EXPECT_THROW(any.decode(Bytes{0x29, 0x00, 0xBC, 0x60, 0x11, 0x05, 0x00, 0x00, 0x00, 0x00}), Poco::Exception);
    // NPDU length 0 with TPCI 0x80 is a control TPDU with no APCI byte; decode returns the 10
    // bytes consumed.
    EXPECT_EQ(any.decode(Bytes{0x29, 0x00, 0xBC, 0x60, 0x11, 0x05, 0x00, 0x00, 0x00, 0x80}), 10);
    // matches does not catch, so the throw from decode reaches EXPECT_THROW.
    EXPECT_THROW(matches<emi2::PEI_Identify_Con>(Bytes{0xA8, 0x11, 0x05, 0, 0, 0, 0, 0}), Poco::Exception);
}

TEST(KnxTelegram, CemiSwitchesToTheExtendedFrameAboveFifteenBytes)
{
    cemi::L_Data_Req fifteen;
    fifteen.setPayload(payloadOf(15));
    Bytes bytes;
    fifteen.encode(bytes);
    // The length is payload + 1: 15 bytes give 16, more than a standard frame states.
    EXPECT_EQ(fifteen.getLength(), 16);
    // Bit 7 of control field 1 (bytes[2]) is cleared for the extended frame and set for the
    // standard one; byte 8 holds the length.
    EXPECT_EQ(bytes[2] & 0x80, 0);
    EXPECT_EQ(bytes[8], 16);

    cemi::L_Data_Req fourteen;
    fourteen.setPayload(payloadOf(14));
    fourteen.encode(bytes);
    EXPECT_EQ(bytes[2] & 0x80, 0x80);
    EXPECT_EQ(bytes[8], 15);

    // Never set back to standard by the frame itself.
    fifteen.setPayload(payloadOf(2));
    fifteen.encode(bytes);
    // Frame type 0 (extended) stays even though 2 bytes would fit a standard frame.
    EXPECT_EQ(fifteen.getFrameType(), 0);

    // The length byte cannot state more than 255.
    cemi::L_Data_Req oversized;
    oversized.setPayload(payloadOf(255));
    // 255 payload bytes make a length of 256, which the length byte cannot hold.
    EXPECT_THROW(oversized.encode(bytes), Poco::RangeException);
}

TEST(KnxTelegram, EmiRefusesAnNpduLongerThanItsFourBitLength)
{
    emi1::L_Data telegram;
    telegram.setMessageCode(0x11);
    telegram.setPayload(payloadOf(14));
    Bytes bytes;
    telegram.encode(bytes);
    // The NPDU length sits in the low four bits of byte 6: 14 payload bytes give 15.
    EXPECT_EQ(bytes[6] & 0x0F, 15);

    // 15 bytes of payload make an NPDU length of 16, which four bits cannot carry; 255 would wrap
    // to 0 in a byte. Both are refused instead of written cut.
    for (std::size_t size : {std::size_t(15), std::size_t(255)}) {
        telegram.setPayload(payloadOf(size));
        EXPECT_THROW(telegram.encode(bytes), Poco::RangeException) << size;
    }
    EXPECT_THROW(telegram.setLength(16), Poco::RangeException);
    // The refused setLength leaves the previous length of 15.
    EXPECT_EQ(telegram.getLength(), 15);

    emi2::T_Data_Connected_Req request;
    auto pdu = std::make_shared<emi2::A_PropertyValue_Write_PDU>();
    pdu->getPayloadFormatter().setData(payloadOf(11));
    request.setApdu(pdu);
    // Eleven data bytes plus the property header take the APDU past the 15 bytes the four-bit
    // length can state.
    EXPECT_THROW(request.encode(bytes), Poco::RangeException);
}

TEST(KnxTelegram, ApciAndTpciAccessors)
{
    cemi::L_Data frame;
    // TPCI byte 0x42 gives TPCI 0x40, and its low bits 10 give APCI bits 0x200. Byte 0x0C adds
    // data 12, since its top two bits are 0.
    frame.decode(Bytes{0x11, 0x00, 0xBC, 0x60, 0x00, 0x00, 0x11, 0x05, 0x03, 0x42, 0x0C, 0x01, 0x16});
    EXPECT_EQ(frame.getApci(), 0x200);
    EXPECT_EQ(frame.getApciData(), 12);
    EXPECT_EQ(frame.getTpci(), 0x40);

    // 0x18A is not a short APCI, so it is stored and read back whole.
    frame.setApci(0x18A);
    EXPECT_EQ(frame.getApci(), 0x18A);
    // 0x185 on the wire: a short APCI whose low bits are data.
    frame.setApci(0x180);
    frame.setApciData(0x05);
    EXPECT_EQ(frame.getApci(), 0x180);
    EXPECT_EQ(frame.getApciData(), 0x05);

    // A short APCI keeps the data bits; a long one replaces the whole byte.
    frame.setApci(0x240);
    frame.setApciData(0x3F);
    frame.setApci(0x280);
    EXPECT_EQ(frame.getApciData(), 0x3F);
    frame.setApci(0x3D5);
    // A long APCI takes the whole low byte: 0x3D5 leaves 0xD5 & 0x3F = 0x15 as data.
    EXPECT_EQ(frame.getApciData(), 0x15);

    // A data TPCI keeps the APCI bits 1-0; a control TPCI replaces the whole byte.
    frame.setTpci(0x44);
    EXPECT_EQ(frame.getApci(), 0x3D5);
    // 0x44 is a data TPCI with sequence number 0x44 >> 2 & 0x0F = 1.
    EXPECT_EQ(frame.getSequenceNumber(), 1);
    frame.setTpci(0xC2);
    EXPECT_EQ(frame.getTpci(), 0xC2);
    // 0xC2 is a control TPCI and replaces the whole byte; the TPDU then reads as T_ACK.
    EXPECT_EQ(getTpduType(frame), T_ACK);

    // A group value write carries its value in the APCI byte only when the NPDU has one byte.
    cemi::L_Data group;
    group.setApci(0x080);
    group.setLength(1);
    EXPECT_TRUE(group.hasApciData());
    group.setLength(2);
    // With an NPDU length of 2, the value follows in its own byte, so the APCI byte carries no
    // data.
    EXPECT_FALSE(group.hasApciData());
    group.setApci(0x3D5);
    EXPECT_FALSE(group.hasApciData());
}

TEST(KnxTelegram, TpduTypeOfGroupFrames)
{
    cemi::L_Data frame;
    frame.setDestinationAddressType(true);
    // A group destination with address 0 reads as broadcast.
    EXPECT_EQ(getTpduType(frame), T_Data_Broadcast);
    EXPECT_TRUE(frame.isBroadcast());
    frame.setDestinationAddress(0x0A01);
    EXPECT_EQ(getTpduType(frame), T_Data_Group);
    EXPECT_FALSE(frame.isBroadcast());

    setT_Data_Connected(frame);
    frame.setSequenceNumber(5);
    EXPECT_EQ(getTpduType(frame), T_Data_Connected);
    setT_Data_Individual(frame);
    EXPECT_EQ(getTpduType(frame), T_Data_Individual);
    // Switching to individual clears the sequence number from 5 to 0.
    EXPECT_EQ(frame.getSequenceNumber(), 0);
}

TEST(KnxTelegram, ScaffoldsCarryTheDefaultsOfTheirService)
{
    DeviceDescriptor_Read_Scaffold request;
    request.setPriority(0);
    request.setHopCount(3);
    request.setApci(0x3D5);
    // setDefaults replaces the priority, hop count and APCI that were set before with the values
    // of the descriptor-read service.
    request.setDefaults();
    EXPECT_EQ(request.getPriority(), 3);
    EXPECT_EQ(request.getHopCount(), 6);
    EXPECT_EQ(request.getApci(), 0x300);
    EXPECT_EQ(request.getBroadcast(), 1);
    EXPECT_TRUE(request.isIndividualDestination());

    // beforeWrite puts the APCI back whatever was set in between.
    request.setApci(0x100);
    request.setApciData(0);
    Bytes bytes;
    request.encode(bytes);
    // APCI 0x300 on the wire: its high bits 11 in the low bits of byte 9, and 0x00 in byte 10,
    // even though 0x100 was set just before encode.
    EXPECT_EQ(bytes[9] & 0x03, 0x03);
    EXPECT_EQ(bytes[10], 0x00);

    DeviceDescriptor_Response_Scaffold response;
    response.getPayloadFormatter().setDescriptorFormatter(nullptr);
    try {
        // With the formatter removed, getDescriptor throws instead of returning a descriptor.
        response.getPayloadFormatter().getDescriptor();
        FAIL() << "no descriptor formatter";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "Formatter for descriptor not set");
    }
}

TEST(KnxApci, ShortApcisAndServiceDefaults)
{
    for (unsigned short apci : {0x040, 0x07F, 0x080, 0x180, 0x187, 0x1C0, 0x1C7, 0x200, 0x24C, 0x280, 0x300, 0x340})
        EXPECT_TRUE(isShortApci(apci)) << apci;
    for (unsigned short apci : {0x000, 0x0C0, 0x100, 0x140, 0x188, 0x1C8, 0x2C0, 0x380, 0x3C0, 0x3D5})
        EXPECT_FALSE(isShortApci(apci)) << apci;

    for (unsigned short apci : {0x000, 0x040, 0x080, 0x0C0, 0x100, 0x140, 0x1C8, 0x1CA, 0x3DA, 0x3DE, 0x3E0, 0x3E4, 0x3E8, 0x3EE})
        EXPECT_TRUE(isGroupAddressedApci(apci)) << apci;
    for (unsigned short apci : {0x180, 0x1C7, 0x1CB, 0x200, 0x3D5, 0x3D9, 0x3DF, 0x3E5, 0x3E7, 0x3EF})
        EXPECT_FALSE(isGroupAddressedApci(apci)) << apci;

    for (unsigned short apci : {0x1C8, 0x1CA, 0x3E0, 0x3E3, 0x3EC, 0x3EE})
        EXPECT_EQ(getBroadcastFlag(apci), 0) << apci;
    for (unsigned short apci : {0x000, 0x1CB, 0x3E4, 0x3EB, 0x3EF, 0x3D5})
        EXPECT_EQ(getBroadcastFlag(apci), 1) << apci;

    EXPECT_EQ(getPriorityText(0), "System");
    EXPECT_EQ(getPriorityText(1), "Normal");
    EXPECT_EQ(getPriorityText(2), "Urgent");
    EXPECT_EQ(getPriorityText(3), "Low");
    // Any priority above 3 also gives Low.
    EXPECT_EQ(getPriorityText(200), "Low");
}

TEST(KnxLocalManagement, NegativeResponseTextNeedsANegativeResponseWithData)
{
    cemi::M_PropRead_Con confirmation;
    // With a count of 1, the confirmation is not negative, so no error text is given even though a
    // payload is present.
    confirmation.setCount(1);
    confirmation.setPayload({0x07});
    try {
        confirmation.getNegativeResponseText();
        FAIL();
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "Frame is not a negative response");
    }
    confirmation.setCount(0);
    confirmation.setPayload({});
    try {
        // Count 0 marks a negative response, but an empty payload has no error byte to read.
        confirmation.getNegativeResponseText();
        FAIL();
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "Invalid Data Buffer");
    }
    confirmation.setPayload({0xC8});
    // Error byte 0xC8 = 200 has no name and is shown by its number.
    EXPECT_EQ(confirmation.getNegativeResponseText(), "Unknown error (200)");
}

TEST(KnxLocalManagement, PcValueKeepsTheLengthOfAnEmptyPayload)
{
    cemi::PC_SetValue_Req request;
    request.setLength(7);
    Bytes bytes;
    request.encode(bytes);
    // The length byte 7 is written as set, even though no data follows it.
    EXPECT_EQ(bytes, (Bytes{0xA6, 0x07, 0x00, 0x00}));
}

TEST(KnxLocalManagement, MemoryAddressesByMaskVersion)
{
    EXPECT_EQ(getAddressTableLengthAddress(0x0010), 0x0116);
    EXPECT_EQ(getAddressTableLengthAddress(0x2310), 0x0116);
    EXPECT_EQ(getAddressTableLengthAddress(0x0701), 0x4000);
    for (unsigned short mask : {0x0705, 0x1011, 0x0700, 0xFFFF}) {
        try {
            getAddressTableLengthAddress(mask);
            FAIL() << mask;
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.message(), "Memory address of address table length: Unsupported mask version");
            // Every unsupported mask gives the same message with code 0.
            EXPECT_EQ(e.code(), 0);
        }
    }
    EXPECT_EQ(getIndividualAddressAddress(0x0705), 0x4001);
    EXPECT_EQ(getIndividualAddressAddress(0x5705), 0x4001);
    EXPECT_EQ(getIndividualAddressAddress(0x1011), 0x0117);
    EXPECT_EQ(getIndividualAddressAddress(0x2300), 0x0117);
    // Masks without a known address for the individual address throw as well.
    EXPECT_THROW(getIndividualAddressAddress(0x0311), Poco::Exception);
    EXPECT_THROW(getIndividualAddressAddress(0x07B0), Poco::Exception);
}

TEST(KnxAdditionalInfo, BlockAndRfEntry)
{
    cemi::L_Data_Req frame;
    frame.resizeAdditionalInfo(3);
    EXPECT_EQ(frame.getAdditionalInfoLength(), 3u);
    // resizeAdditionalInfo fills the new block with zeros.
    EXPECT_EQ(frame.getAdditionalInfo(), Bytes(3, 0));
    frame.setDefaults();
    // setDefaults removes the additional info again.
    EXPECT_EQ(frame.getAdditionalInfoLength(), 0u);

    // A block the length byte cannot state is refused rather than written with a wrong length.
    frame.resizeAdditionalInfo(256);
    Bytes bytes;
    EXPECT_THROW(frame.encode(bytes), Poco::RangeException);

    cemi::RfAdditionalInfo rf;
    EXPECT_TRUE(rf.isValid());
    // Type 2, length 8, then one byte before the six-byte domain address and LFN 7; decode returns
    // all 10 bytes.
    EXPECT_EQ(rf.decode(Bytes{0x02, 0x08, 0x40, 0x00, 0xFA, 0x01, 0x02, 0x03, 0x04, 0x07}), 10);
    EXPECT_TRUE(rf.isValid());
    EXPECT_EQ(rf.getDomainAddress(), (Bytes{0x00, 0xFA, 0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(rf.getLfn(), 7);
    rf.decode(Bytes{0x03, 0x08, 0, 0, 0, 0, 0, 0, 0, 0});
    // Type 3 with the same length reads but is not valid.
    EXPECT_FALSE(rf.isValid());
    rf.setDefaults();
    // setDefaults restores a valid RF entry after the invalid read.
    EXPECT_TRUE(rf.isValid());
    // Length 8 is stated but only one byte follows, so the read throws.
    EXPECT_THROW(rf.decode(Bytes{0x02, 0x08, 0x40}), Poco::Exception);
}
