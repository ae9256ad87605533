/*
 * Builds a shared table of TelegramCase entries. Each entry pairs a byte vector with two closures:
 * encode builds a telegram through its setters and returns its bytes, and checkDecoded decodes
 * given bytes into a fresh telegram and asserts on the result. makeCase wraps one telegram type in
 * both closures and runs an optional prepare step in each, so types that need a PDU installed
 * before use still round-trip. Four builder functions each return one group of cases.
 * telegramCases joins them once into a function-local static.
 */
#include "TelegramCases.h"

#include "knx/ApplicationScaffolds.h"
#include "knx/Telegrams.h"
#include "knx/Tpdu.h"
#include "knx/cemi/M_Prop.h"
#include "knx/cemi/PC_Value.h"
#include "knx/emi2/Pei.h"
#include "knx/emi2/TControlFrame.h"
#include "knx/emi2/TDataFrame.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vormek::knx;
using Bytes = std::vector<unsigned char>;

namespace talvo::test::knx {

namespace {

// Shorthand for the callbacks; Step<const T> gives check only read access to the decoded telegram.
template <typename T>
using Step = std::function<void(T&)>;

// prepare runs on both the encoded and the decoded telegram (installing a PDU, for example);
// fill only on the encoded one, so the check sees what decoding produced.
template <typename T>
TelegramCase makeCase(std::string name, Bytes bytes, Carrier carrier, Step<T> fill, Step<const T> check,
                      Step<T> prepare = {})
{
    // fill, check and prepare are captured by value, so each closure owns its copies and stays
    // usable after makeCase returns and after the entry is copied into the combined table.
    TelegramCase entry;
    entry.name = std::move(name);
    entry.bytes = std::move(bytes);
    entry.carrier = carrier;
    // Each call builds a fresh telegram, so repeated calls give the same bytes and no state
    // carries between cases.
    entry.encode = [fill, prepare] {
        T telegram;
        // prepare must come before fill: the EMI2 transport fill steps dynamic_cast the APDU that
        // prepare installs, and that cast fails if the PDU is not there.
        if (prepare)
            prepare(telegram);
        fill(telegram);
        Bytes out;
        telegram.encode(out);
        return out;
    };
    entry.checkDecoded = [check, prepare](const Bytes& in) {
        T telegram;
        if (prepare)
            prepare(telegram);
        // The return value of decode must equal the input size, so a decoder that leaves trailing
        // bytes unread fails the case.
        EXPECT_EQ(telegram.decode(in), static_cast<int>(in.size()));
        EXPECT_TRUE(telegram.isValid());
        // check still runs when the two expectations above fail, since EXPECT records a failure
        // without leaving the closure.
        check(telegram);
    };
    return entry;
}

// What the device management services do to a new request: individual addressing with the given
// TPCI kind, the destination, and the source left 0.
template <typename T>
void addressedTo(T& telegram, unsigned short destination, bool connected, unsigned char sequence = 0)
{
    // Only the connected branch writes a sequence number; in the individual branch it keeps the
    // telegram's initial value.
    if (connected) {
        setT_Data_Connected(telegram);
        telegram.setSequenceNumber(sequence);
    } else {
        setT_Data_Individual(telegram);
    }
    telegram.setDestinationAddress(destination);
}

template <typename T>
void answeredFrom(T& telegram, unsigned short source, unsigned char sequence)
{
    // Reply-side counterpart of addressedTo: always connected with the given sequence, and only
    // the source is set, so the destination keeps its initial value.
    setT_Data_Connected(telegram);
    telegram.setSequenceNumber(sequence);
    telegram.setSourceAddress(source);
}

template <typename Pdu>
std::shared_ptr<Pdu> installPdu(emi2::GenericTDataFrame& telegram)
{
    // The telegram gets a newly made, default-constructed PDU of the requested type; fill and
    // check later reach it through getApdu.
    auto pdu = std::make_shared<Pdu>();
    telegram.setApdu(pdu);
    return pdu;
}

template <typename Pdu>
const Pdu& pduOf(const emi2::GenericTDataFrame& telegram)
{
    // dynamic_cast to a reference throws std::bad_cast if the telegram holds a different PDU type,
    // and gtest reports that as a failure of the case.
    return dynamic_cast<const Pdu&>(*telegram.getApdu());
}

std::vector<TelegramCase> applicationScaffolds()
{
    // Every case in this group is marked as carried in a tunnelling request.
    const auto tunnel = Carrier::TunnellingRequest;
    return {
        makeCase<PropertyValue_Read_Scaffold>(
            "A_PropertyValue_Read", {0x11, 0x00, 0xBC, 0x60, 0x11, 0x01, 0x11, 0x05, 0x05, 0x03, 0xD5, 0x00, 0x0B, 0x10, 0x01},
            tunnel,
            [](auto& t) {
                // Only this case sets a source before addressing; addressedTo does not touch the
                // source, so it survives and check reads it back.
                t.setSourceAddress(0x1101);
                addressedTo(t, 0x1105, false);
                auto& p = t.getPayloadFormatter();
                // Object index 0 is set explicitly though check never reads it; it is covered only
                // by the bytes encode must produce.
                p.setObjectIndex(0);
                p.setPropertyId(0x0B);
                p.setCount(1);
                p.setStartIndex(1);
            },
            [](const auto& t) {
                EXPECT_EQ(t.getSourceAddress(), 0x1101);
                EXPECT_EQ(t.getDestinationAddress(), 0x1105);
                EXPECT_EQ(getTpduType(t), T_Data_Individual);
                // This length comes from decoding the bytes; fill never sets it directly.
                EXPECT_EQ(t.getLength(), 5);
                EXPECT_EQ(t.getPayloadFormatter().getPropertyId(), 0x0B);
                EXPECT_EQ(t.getPayloadFormatter().getCount(), 1);
                EXPECT_EQ(t.getPayloadFormatter().getStartIndex(), 1);
            }),
        makeCase<PropertyValue_Response_Scaffold>(
            "A_PropertyValue_Response",
            {0x29, 0x00, 0xBC, 0x60, 0x11, 0x05, 0x00, 0x00, 0x09, 0x47, 0xD6, 0x00, 0x0B, 0x20, 0x05, 0x12, 0x34, 0x56, 0x78},
            tunnel,
            [](auto& t) {
                // Sequence 1 set here is what check reads back through getSequenceNumber.
                answeredFrom(t, 0x1105, 1);
                auto& p = t.getPayloadFormatter();
                p.setPropertyId(0x0B);
                p.setCount(2);
                p.setStartIndex(5);
                // Count and data are set separately, and check verifies each of them, so a decoder
                // that derived one from the other would be caught.
                p.setData({0x12, 0x34, 0x56, 0x78});
            },
            [](const auto& t) {
                EXPECT_EQ(getTpduType(t), T_Data_Connected);
                EXPECT_EQ(t.getSequenceNumber(), 1);
                EXPECT_EQ(t.getPayloadFormatter().getCount(), 2);
                EXPECT_EQ(t.getPayloadFormatter().getStartIndex(), 5);
                EXPECT_EQ(t.getPayloadFormatter().getData(), (Bytes{0x12, 0x34, 0x56, 0x78}));
            }),
        // A negative response: no elements and no data.
        makeCase<PropertyValue_Response_Scaffold>(
            "A_PropertyValue_Response negative", {0x29, 0x00, 0xBC, 0x60, 0x11, 0x05, 0x00, 0x00, 0x05, 0x43, 0xD6, 0x00, 0x0B, 0x00, 0x01},
            tunnel,
            [](auto& t) {
                // Neither count nor data is set, so both keep their defaults; check confirms that
                // decoding gives count 0 and empty data.
                answeredFrom(t, 0x1105, 0);
                t.getPayloadFormatter().setPropertyId(0x0B);
                t.getPayloadFormatter().setStartIndex(1);
            },
            [](const auto& t) {
                EXPECT_EQ(t.getPayloadFormatter().getCount(), 0);
                EXPECT_TRUE(t.getPayloadFormatter().getData().empty());
            }),
        makeCase<PropertyValue_Write_Scaffold>(
            "A_PropertyValue_Write", {0x11, 0x00, 0xBC, 0x60, 0x00, 0x00, 0x11, 0x05, 0x06, 0x4B, 0xD7, 0x03, 0x36, 0x10, 0x01, 0x01},
            tunnel,
            [](auto& t) {
                addressedTo(t, 0x1105, true, 2);
                auto& p = t.getPayloadFormatter();
                // Object index 3 is the one header field this check reads back besides the data.
                p.setObjectIndex(3);
                p.setPropertyId(0x36);
                p.setCount(1);
                p.setStartIndex(1);
                p.setData({0x01});
            },
            [](const auto& t) {
                EXPECT_EQ(t.getPayloadFormatter().getObjectIndex(), 3);
                EXPECT_EQ(t.getPayloadFormatter().getData(), (Bytes{0x01}));
            }),
        makeCase<Memory_Read_Scaffold>(
            "A_Memory_Read", {0x11, 0x00, 0xBC, 0x60, 0x00, 0x00, 0x11, 0x05, 0x03, 0x42, 0x0C, 0x01, 0x16}, tunnel,
            [](auto& t) {
                addressedTo(t, 0x1105, true);
                // fill puts the 12 into the APCI data and gives the formatter only the address.
                t.setApciData(12);
                t.getPayloadFormatter().setAddress(0x0116);
            },
            [](const auto& t) {
                // getApci must give 0x200 while getApciData gives 12, so the service code and the
                // APCI data are read back separately.
                EXPECT_EQ(t.getApci(), 0x200);
                EXPECT_EQ(t.getApciData(), 12);
                EXPECT_TRUE(t.hasApciData());
                EXPECT_EQ(t.getPayloadFormatter().getAddress(), 0x0116);
            }),
        makeCase<Memory_Response_Scaffold>(
            "A_Memory_Response", {0x29, 0x00, 0xBC, 0x60, 0x11, 0x05, 0x00, 0x00, 0x04, 0x46, 0x41, 0x01, 0x16, 0x05}, tunnel,
            [](auto& t) {
                answeredFrom(t, 0x1105, 1);
                t.setApciData(1);
                t.getPayloadFormatter().setAddress(0x0116);
                t.getPayloadFormatter().setData({0x05});
            },
            [](const auto& t) {
                EXPECT_EQ(t.getApciData(), 1);
                EXPECT_EQ(t.getPayloadFormatter().getData(), (Bytes{0x05}));
            }),
        makeCase<Memory_Write_Scaffold>(
            "A_Memory_Write", {0x11, 0x00, 0xBC, 0x60, 0x00, 0x00, 0x11, 0x05, 0x05, 0x4A, 0x82, 0x01, 0x17, 0x11, 0x05}, tunnel,
            [](auto& t) {
                // Connected with sequence 2; check reads the address and data but not the
                // sequence.
                addressedTo(t, 0x1105, true, 2);
                t.setApciData(2);
                t.getPayloadFormatter().setAddress(0x0117);
                t.getPayloadFormatter().setData({0x11, 0x05});
            },
            [](const auto& t) {
                EXPECT_EQ(t.getApciData(), 2);
                EXPECT_EQ(t.getPayloadFormatter().getAddress(), 0x0117);
                EXPECT_EQ(t.getPayloadFormatter().getData(), (Bytes{0x11, 0x05}));
            }),
        makeCase<DeviceDescriptor_Read_Scaffold>(
            "A_DeviceDescriptor_Read", {0x11, 0x00, 0xBC, 0x60, 0x00, 0x00, 0x11, 0x05, 0x01, 0x43, 0x00}, tunnel,
            [](auto& t) { addressedTo(t, 0x1105, true); },
            [](const auto& t) {
                // Nothing is set in fill, so the decoded APCI data must be 0.
                EXPECT_EQ(t.getApci(), 0x300);
                EXPECT_EQ(t.getApciData(), 0);
            }),
        makeCase<DeviceDescriptor_Response_Scaffold>(
            "A_DeviceDescriptor_Response", {0x29, 0x00, 0xBC, 0x60, 0x11, 0x05, 0x00, 0x00, 0x03, 0x43, 0x40, 0x07, 0x05}, tunnel,
            [](auto& t) {
                answeredFrom(t, 0x1105, 0);
                // The response payload takes a separately built type-0 descriptor formatter; check
                // decodes the raw descriptor bytes again through a fresh formatter to confirm the
                // value round-trips.
                auto descriptor = std::make_shared<DeviceDescriptorType0_Formatter>();
                descriptor->setValue(0x0705);
                t.getPayloadFormatter().setDescriptorFormatter(descriptor);
            },
            [](const auto& t) {
                const Bytes descriptor = t.getPayloadFormatter().getDescriptor();
                EXPECT_EQ(descriptor, (Bytes{0x07, 0x05}));
                DeviceDescriptorType0_Formatter type0;
                type0.decode(descriptor);
                EXPECT_EQ(type0.getValue(), 0x0705);
            }),
        makeCase<Authorize_Request_Scaffold>(
            "A_Authorize_Request", {0x11, 0x00, 0xBC, 0x60, 0x00, 0x00, 0x11, 0x05, 0x06, 0x43, 0xD1, 0x00, 0x11, 0x22, 0x33, 0x44},
            tunnel,
            [](auto& t) {
                addressedTo(t, 0x1105, true);
                t.getPayloadFormatter().setKey(0x11223344);
            },
            [](const auto& t) { EXPECT_EQ(t.getPayloadFormatter().getKey(), 0x11223344u); }),
        makeCase<Authorize_Response_Scaffold>(
            "A_Authorize_Response", {0x29, 0x00, 0xBC, 0x60, 0x11, 0x05, 0x00, 0x00, 0x02, 0x47, 0xD2, 0x02}, tunnel,
            [](auto& t) {
                answeredFrom(t, 0x1105, 1);
                t.getPayloadFormatter().setValue(2);
            },
            [](const auto& t) { EXPECT_EQ(t.getPayloadFormatter().getValue(), 2); }),
        makeCase<Key_Write_Scaffold>(
            "A_Key_Write", {0x11, 0x00, 0xBC, 0x60, 0x00, 0x00, 0x11, 0x05, 0x06, 0x43, 0xD3, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}, tunnel,
            [](auto& t) {
                addressedTo(t, 0x1105, true);
                t.getPayloadFormatter().setLevel(1);
                t.getPayloadFormatter().setKey(0xFFFFFFFF);
            },
            [](const auto& t) {
                EXPECT_EQ(t.getPayloadFormatter().getLevel(), 1);
                // The all-ones key is compared with an unsigned literal, keeping the comparison
                // unsigned.
                EXPECT_EQ(t.getPayloadFormatter().getKey(), 0xFFFFFFFFu);
            }),
        makeCase<Key_Response_Scaffold>(
            "A_Key_Response", {0x29, 0x00, 0xBC, 0x60, 0x11, 0x05, 0x00, 0x00, 0x02, 0x43, 0xD4, 0x01}, tunnel,
            [](auto& t) {
                answeredFrom(t, 0x1105, 0);
                t.getPayloadFormatter().setValue(1);
            },
            [](const auto& t) { EXPECT_EQ(t.getPayloadFormatter().getValue(), 1); }),
        // The individual-address services go to everybody: group destination 0.
        makeCase<IndividualAddress_Read_Scaffold>(
            "A_IndividualAddress_Read", {0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00}, tunnel,
            [](auto&) {},
            [](const auto& t) {
                EXPECT_TRUE(t.isBroadcast());
                EXPECT_EQ(getTpduType(t), T_Data_Broadcast);
            }),
        makeCase<IndividualAddress_Response_Scaffold>(
            "A_IndividualAddress_Response", {0x29, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x00, 0x00, 0x01, 0x01, 0x40}, tunnel,
            [](auto& t) { t.setSourceAddress(0x1105); },
            [](const auto& t) { EXPECT_EQ(t.getSourceAddress(), 0x1105); }),
    };
}

std::vector<TelegramCase> lDataTelegrams()
{
    // Used by the cEMI cases here; the EMI1 and raw cases pass Carrier::None instead.
    const auto tunnel = Carrier::TunnellingRequest;
    return {
        makeCase<cemi::L_Data_Req_Base>(
            "T_Connect", {0x11, 0x00, 0xBC, 0x60, 0x00, 0x00, 0x11, 0x05, 0x00, 0x80}, tunnel,
            [](auto& t) {
                // A control telegram with no payload, so check expects length 0 and isDataTpdu
                // false.
                setT_Connect(t);
                t.setDestinationAddress(0x1105);
            },
            [](const auto& t) {
                EXPECT_EQ(getTpduType(t), T_Connect);
                EXPECT_EQ(t.getLength(), 0);
                EXPECT_FALSE(t.isDataTpdu());
            }),
        makeCase<cemi::L_Data_Req_Base>(
            "T_Disconnect", {0x11, 0x00, 0xBC, 0x60, 0x00, 0x00, 0x11, 0x05, 0x00, 0x81}, tunnel,
            [](auto& t) {
                setT_Disconnect(t);
                t.setDestinationAddress(0x1105);
            },
            [](const auto& t) { EXPECT_EQ(getTpduType(t), T_Disconnect); }),
        makeCase<cemi::L_Data_Ind_Base>(
            "T_ACK", {0x29, 0x00, 0xBC, 0x60, 0x11, 0x05, 0x00, 0x00, 0x00, 0xCE}, tunnel,
            [](auto& t) {
                t.setSourceAddress(0x1105);
                // T_ACK carries a sequence number, set after setT_Ack, which check reads back.
                setT_Ack(t);
                t.setSequenceNumber(3);
            },
            [](const auto& t) {
                EXPECT_EQ(getTpduType(t), T_ACK);
                EXPECT_EQ(t.getSequenceNumber(), 3);
            }),
        makeCase<cemi::L_Data_Req_Base>(
            "T_NAK", {0x11, 0x00, 0xBC, 0x60, 0x00, 0x00, 0x11, 0x05, 0x00, 0xC3}, tunnel,
            [](auto& t) {
                setT_Nak(t);
                t.setDestinationAddress(0x1105);
            },
            [](const auto& t) { EXPECT_EQ(getTpduType(t), T_NAK); }),
        // A group value write with its value in the APCI byte, as confirmed by the interface.
        makeCase<cemi::L_Data_Con>(
            "L_Data.con A_GroupValue_Write", {0x2E, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x0A, 0x03, 0x01, 0x00, 0x81}, tunnel,
            [](auto& t) {
                t.setSourceAddress(0x1105);
                // Marking the destination as a group address is what makes check's getTpduType
                // give T_Data_Group.
                t.setDestinationAddressType(true);
                t.setDestinationAddress(0x0A03);
                t.setApci(0x080);
                // The value goes in through setApciData rather than setPayload, so hasApciData is
                // true after decoding.
                t.setApciData(1);
            },
            [](const auto& t) {
                EXPECT_EQ(getTpduType(t), T_Data_Group);
                EXPECT_TRUE(t.hasApciData());
                EXPECT_EQ(t.getApciData(), 1);
            }),
        makeCase<cemi::L_Data_Req>(
            "L_Data.req with additional info and payload",
            {0x11, 0x04, 0x04, 0x02, 0x12, 0x34, 0xB0, 0xD0, 0x11, 0x05, 0x0A, 0x03, 0x03, 0x00, 0x80, 0x12, 0x34}, tunnel,
            [](auto& t) {
                t.setAdditionalInfo({0x04, 0x02, 0x12, 0x34});  // a relative time stamp
                t.setPriority(0);
                t.setHopCount(5);
                t.setSourceAddress(0x1105);
                t.setDestinationAddressType(true);
                t.setDestinationAddress(0x0A03);
                t.setApci(0x080);
                // Unlike the confirmation above, the value goes in through setPayload, so
                // hasApciData is false after decoding.
                t.setPayload({0x12, 0x34});
            },
            [](const auto& t) {
                EXPECT_EQ(t.getAdditionalInfo(), (Bytes{0x04, 0x02, 0x12, 0x34}));
                EXPECT_EQ(t.getPriority(), 0);
                EXPECT_EQ(t.getHopCount(), 5);
                EXPECT_FALSE(t.hasApciData());
                EXPECT_EQ(t.getPayload(), (Bytes{0x12, 0x34}));
            }),
        makeCase<emi1::L_Data>(
            "EMI L_Data.req", {0x11, 0xB4, 0x11, 0x05, 0x0A, 0x03, 0xE3, 0x00, 0x80, 0x12, 0x34}, Carrier::None,
            [](auto& t) {
                // The EMI1 telegram gets its message code set explicitly; none of the cEMI cases
                // call setMessageCode.
                t.setMessageCode(0x11);
                t.setPriority(1);
                t.setSourceAddress(0x1105);
                t.setDestinationAddressType(true);
                t.setDestinationAddress(0x0A03);
                t.setApci(0x080);
                t.setPayload({0x12, 0x34});
            },
            [](const auto& t) {
                EXPECT_EQ(t.getMessageCode(), 0x11);
                EXPECT_EQ(t.getPriority(), 1);
                EXPECT_EQ(t.getLength(), 3);
                EXPECT_TRUE(t.isGroupDestination());
                EXPECT_EQ(t.getPayload(), (Bytes{0x12, 0x34}));
            }),
        makeCase<L_Raw_Con>(
            "L_Raw.con", {0x2F, 0xBC, 0x11, 0x05}, Carrier::None, [](auto& t) { t.setPayload({0xBC, 0x11, 0x05}); },
            [](const auto& t) { EXPECT_EQ(t.getPayload(), (Bytes{0xBC, 0x11, 0x05})); }),
    };
}

std::vector<TelegramCase> localManagement()
{
    // Only the M_Prop requests and confirmations use this carrier; the code-0 confirmation, the PC
    // cases and the PEI cases use Carrier::None.
    const auto config = Carrier::DeviceConfiguration;
    return {
        makeCase<cemi::M_PropRead_Req>(
            "M_PropRead.req", {0xFC, 0x00, 0x00, 0x01, 0x38, 0x10, 0x01}, config,
            [](auto& t) {
                // Object type is never set, so check expects its default of 0.
                t.setObjectInstance(1);
                t.setPropertyId(0x38);
                t.setCount(1);
                t.setStartIndex(1);
            },
            [](const auto& t) {
                EXPECT_EQ(t.getObjectType(), 0);
                EXPECT_EQ(t.getObjectInstance(), 1);
                EXPECT_EQ(t.getPropertyId(), 0x38);
                EXPECT_EQ(t.getCount(), 1);
                EXPECT_EQ(t.getStartIndex(), 1);
            }),
        makeCase<cemi::M_PropRead_Con>(
            "M_PropRead.con", {0xFB, 0x00, 0x0B, 0x01, 0x34, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}, config,
            [](auto& t) {
                t.setObjectType(0x000B);
                t.setObjectInstance(1);
                t.setPropertyId(0x34);
                t.setCount(1);
                t.setStartIndex(1);
                t.setPayload({0, 0, 0, 0, 0, 2});
            },
            [](const auto& t) {
                EXPECT_EQ(t.getObjectType(), 0x000B);
                EXPECT_FALSE(t.isNegativeResponse());
                // check reads only the payload's size, six bytes, not its contents.
                EXPECT_EQ(t.getPayload().size(), 6u);
            }),
        makeCase<cemi::M_PropRead_Con>(
            "M_PropRead.con negative", {0xFB, 0x00, 0x00, 0x01, 0x38, 0x00, 0x01, 0x07}, config,
            [](auto& t) {
                // Count is left at its default and one payload byte is set; decoding must report a
                // negative response, and getNegativeResponseText gives the fixed text for that
                // byte.
                t.setObjectInstance(1);
                t.setPropertyId(0x38);
                t.setStartIndex(1);
                t.setPayload({0x07});
            },
            [](const auto& t) {
                EXPECT_TRUE(t.isNegativeResponse());
                EXPECT_EQ(t.getNegativeResponseText(), "Property not exist");
            }),
        makeCase<cemi::M_PropWrite_Req>(
            "M_PropWrite.req", {0xF6, 0x00, 0x00, 0x01, 0x36, 0x10, 0x01, 0x01}, config,
            [](auto& t) {
                t.setObjectInstance(1);
                t.setPropertyId(0x36);
                t.setCount(1);
                t.setStartIndex(1);
                t.setPayload({0x01});
            },
            [](const auto& t) { EXPECT_EQ(t.getPayload(), (Bytes{0x01})); }),
        makeCase<cemi::M_PropWrite_Con_NoData>(
            "M_PropWrite.con", {0xF5, 0x00, 0x00, 0x01, 0x36, 0x10, 0x01}, config,
            [](auto& t) {
                t.setObjectInstance(1);
                t.setPropertyId(0x36);
                t.setCount(1);
                t.setStartIndex(1);
            },
            [](const auto& t) { EXPECT_FALSE(t.isNegativeResponse()); }),
        makeCase<cemi::M_PropWrite_Con>(
            "M_PropWrite.con negative", {0xF5, 0x00, 0x00, 0x01, 0x36, 0x00, 0x01, 0x05}, config,
            [](auto& t) {
                t.setObjectInstance(1);
                t.setPropertyId(0x36);
                t.setStartIndex(1);
                t.setPayload({0x05});
            },
            [](const auto& t) { EXPECT_EQ(t.getNegativeResponseText(), "Read only"); }),
        makeCase<cemi::M_Prop_Con_Code0>(
            "confirmation with message code 0", {0x00, 0x00, 0x00, 0x01, 0x38, 0x10, 0x01, 0x00, 0xFE}, Carrier::None,
            [](auto& t) {
                t.setObjectInstance(1);
                t.setPropertyId(0x38);
                t.setCount(1);
                t.setStartIndex(1);
                t.setPayload({0x00, 0xFE});
            },
            [](const auto& t) { EXPECT_EQ(t.getPayload(), (Bytes{0x00, 0xFE})); }),
        makeCase<cemi::PC_GetValue_Req>(
            "PC_GetValue.req", {0xAC, 0x02, 0x01, 0x17}, Carrier::None,
            [](auto& t) {
                // The read request sets its length explicitly, while PC_SetValue.req below gets
                // its length from the payload.
                t.setLength(2);
                t.setAddress(0x0117);
            },
            [](const auto& t) {
                EXPECT_EQ(t.getLength(), 2);
                EXPECT_EQ(t.getAddress(), 0x0117);
            }),
        makeCase<cemi::PC_GetValue_Con>(
            "PC_GetValue.con", {0xAB, 0x02, 0x01, 0x17, 0x11, 0x05}, Carrier::None,
            [](auto& t) {
                t.setAddress(0x0117);
                t.setPayload({0x11, 0x05});
            },
            [](const auto& t) { EXPECT_EQ(t.getPayload(), (Bytes{0x11, 0x05})); }),
        makeCase<cemi::PC_SetValue_Req>(
            "PC_SetValue.req", {0xA6, 0x02, 0x01, 0x16, 0x12, 0x34}, Carrier::None,
            [](auto& t) {
                t.setAddress(0x0116);
                t.setPayload({0x12, 0x34});  // the length follows the data
            },
            [](const auto& t) { EXPECT_EQ(t.getLength(), 2); }),
        makeCase<emi2::PEI_Identify_Req>("PEI_Identify.req", {0xA7}, Carrier::None, [](auto&) {}, [](const auto&) {}),
        makeCase<emi2::PEI_Identify_Con>(
            "PEI_Identify.con", {0xA8, 0x11, 0x05, 0x00, 0xC5, 0x01, 0x02, 0x03, 0x04}, Carrier::None,
            [](auto& t) {
                t.setIndividualAddress(0x1105);
                // The serial number goes in wrapped in a SixByteArray built from a vector, and
                // check compares it back through toVector.
                t.setSerialNumber(SixByteArray(Bytes{0x00, 0xC5, 0x01, 0x02, 0x03, 0x04}));
            },
            [](const auto& t) {
                EXPECT_EQ(t.getIndividualAddress(), 0x1105);
                EXPECT_EQ(t.getSerialNumber().toVector(), (Bytes{0x00, 0xC5, 0x01, 0x02, 0x03, 0x04}));
            }),
        makeCase<emi2::PEI_Switch_Req>(
            "PEI_Switch.req link layer", {0xA9, 0x00, 0x18, 0x34, 0x56, 0x78, 0x0A}, Carrier::None,
            [](auto& t) { t.setLinkLayer(); }, [](const auto&) {}),
        makeCase<emi2::PEI_Switch_Req>(
            "PEI_Switch.req bus monitor", {0xA9, 0x80, 0x18, 0x34, 0x56, 0x78, 0x0A}, Carrier::None,
            [](auto& t) { t.setBusmonitor(); }, [](const auto&) {}),
        makeCase<emi2::Reset_Ind>("Reset_Ind", {0xC0}, Carrier::None, [](auto&) {}, [](const auto&) {}),
        makeCase<emi2::Reset_Ind_A0>("reset indication", {0xA0}, Carrier::None, [](auto&) {}, [](const auto&) {}),
    };
}

std::vector<TelegramCase> emi2Transport()
{
    // None of the EMI2 transport frames has a carrier.
    const auto none = Carrier::None;
    return {
        makeCase<emi2::T_Connect_Req>("T_Connect.req", {0x43, 0, 0, 0, 0, 0}, none, [](auto&) {}, [](const auto&) {}),
        makeCase<emi2::T_Connect_Con>("T_Connect.con", {0x86, 0, 0, 0, 0, 0}, none, [](auto&) {}, [](const auto&) {}),
        makeCase<emi2::T_Disconnect_Req>("T_Disconnect.req", {0x44, 0, 0, 0, 0, 0}, none, [](auto&) {}, [](const auto&) {}),
        makeCase<emi2::T_Disconnect_Con>("T_Disconnect.con", {0x88, 0, 0, 0, 0, 0}, none, [](auto&) {}, [](const auto&) {}),
        makeCase<emi2::T_Data_Connected_Req>(
            "T_Data_Connected.req A_Memory_Read", {0x41, 0xBC, 0, 0, 0, 0, 0x63, 0x02, 0x02, 0x01, 0x17}, none,
            [](auto& t) {
                // Reaches the PDU that prepare installed; without prepare, getApdu would not hold
                // an A_Memory_Read_PDU and the cast would fail.
                auto& pdu = dynamic_cast<emi2::A_Memory_Read_PDU&>(*t.getApdu());
                pdu.setApciData(2);
                pdu.getPayloadFormatter().setAddress(0x0117);
            },
            [](const auto& t) {
                // On the decode side, prepare installs the same PDU type first, so the telegram
                // holds that type when decode runs and pduOf can cast to it.
                const auto& pdu = pduOf<emi2::A_Memory_Read_PDU>(t);
                EXPECT_EQ(pdu.getApciData(), 2);
                EXPECT_EQ(pdu.getPayloadFormatter().getAddress(), 0x0117);
            },
            [](auto& t) { installPdu<emi2::A_Memory_Read_PDU>(t); }),
        makeCase<emi2::T_Data_Connected_Ind>(
            "T_Data_Connected.ind A_Memory_Response", {0x89, 0xBC, 0, 0, 0, 0, 0x65, 0x02, 0x42, 0x01, 0x17, 0x11, 0x05}, none,
            [](auto& t) {
                auto& pdu = dynamic_cast<emi2::A_Memory_Response_PDU&>(*t.getApdu());
                pdu.setApciData(2);
                pdu.getPayloadFormatter().setAddress(0x0117);
                pdu.getPayloadFormatter().setData({0x11, 0x05});
            },
            [](const auto& t) {
                const auto& pdu = pduOf<emi2::A_Memory_Response_PDU>(t);
                EXPECT_EQ(pdu.getApciData(), 2);
                EXPECT_EQ(pdu.getPayloadFormatter().getData(), (Bytes{0x11, 0x05}));
            },
            [](auto& t) { installPdu<emi2::A_Memory_Response_PDU>(t); }),
        makeCase<emi2::T_Data_Connected_Req>(
            "T_Data_Connected.req A_Memory_Write", {0x41, 0xBC, 0, 0, 0, 0, 0x64, 0x02, 0x81, 0x01, 0x16, 0x00}, none,
            [](auto& t) {
                auto& pdu = dynamic_cast<emi2::A_Memory_Write_PDU&>(*t.getApdu());
                pdu.setApciData(1);
                pdu.getPayloadFormatter().setAddress(0x0116);
                pdu.getPayloadFormatter().setData({0x00});
            },
            [](const auto& t) { EXPECT_EQ(pduOf<emi2::A_Memory_Write_PDU>(t).getApciData(), 1); },
            [](auto& t) { installPdu<emi2::A_Memory_Write_PDU>(t); }),
        makeCase<emi2::T_Data_Connected_Req>(
            "T_Data_Connected.req A_DeviceDescriptor_Read", {0x41, 0xBC, 0, 0, 0, 0, 0x61, 0x03, 0x00}, none, [](auto&) {},
            [](const auto& t) { EXPECT_EQ(t.getApci(), 0x300); },
            [](auto& t) { installPdu<emi2::A_DeviceDescriptor_Read_PDU>(t); }),
        makeCase<emi2::T_Data_Connected_Ind>(
            "T_Data_Connected.ind A_DeviceDescriptor_Response", {0x89, 0xBC, 0, 0, 0, 0, 0x63, 0x03, 0x40, 0x07, 0x05}, none,
            [](auto& t) {
                dynamic_cast<emi2::A_DeviceDescriptor_Response_PDU&>(*t.getApdu()).getPayloadFormatter().setValue(0x0705);
            },
            [](const auto& t) {
                EXPECT_EQ(pduOf<emi2::A_DeviceDescriptor_Response_PDU>(t).getPayloadFormatter().getValue(), 0x0705);
            },
            [](auto& t) { installPdu<emi2::A_DeviceDescriptor_Response_PDU>(t); }),
        makeCase<emi2::T_Data_Connected_Req>(
            "T_Data_Connected.req A_Restart", {0x41, 0xBC, 0, 0, 0, 0, 0x61, 0x03, 0x80}, none, [](auto&) {},
            [](const auto& t) { EXPECT_EQ(t.getApci(), 0x380); },
            [](auto& t) { installPdu<emi2::A_Restart_PDU>(t); }),
        makeCase<emi2::T_Data_Connected_Req>(
            "T_Data_Connected.req A_PropertyValue_Read", {0x41, 0xBC, 0, 0, 0, 0, 0x65, 0x03, 0xD5, 0x00, 0x0B, 0x10, 0x01}, none,
            [](auto& t) {
                auto& p = dynamic_cast<emi2::A_PropertyValue_Read_PDU&>(*t.getApdu()).getPayloadFormatter();
                p.setPropertyId(0x0B);
                p.setCount(1);
                p.setStartIndex(1);
            },
            [](const auto& t) {
                EXPECT_EQ(pduOf<emi2::A_PropertyValue_Read_PDU>(t).getPayloadFormatter().getPropertyId(), 0x0B);
            },
            [](auto& t) { installPdu<emi2::A_PropertyValue_Read_PDU>(t); }),
        makeCase<emi2::T_Data_Connected_Con>(
            "T_Data_Connected.con A_PropertyValue_Write",
            {0x8E, 0xBC, 0, 0, 0, 0, 0x6F, 0x03, 0xD7, 0x01, 0x05, 0x10, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}, none,
            [](auto& t) {
                auto& p = dynamic_cast<emi2::A_PropertyValue_Write_PDU&>(*t.getApdu()).getPayloadFormatter();
                p.setObjectIndex(1);
                p.setPropertyId(5);
                p.setCount(1);
                p.setStartIndex(1);
                // The ten-byte data ends in zeros that run to the end of the frame; check confirms
                // decoding keeps all ten bytes and a length of 15.
                p.setData({0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            },
            [](const auto& t) {
                EXPECT_EQ(t.getLength(), 15);
                EXPECT_EQ(pduOf<emi2::A_PropertyValue_Write_PDU>(t).getPayloadFormatter().getData().size(), 10u);
            },
            [](auto& t) { installPdu<emi2::A_PropertyValue_Write_PDU>(t); }),
        makeCase<emi2::T_Data_Connected_Ind>(
            "T_Data_Connected.ind A_PropertyValue_Response", {0x89, 0xBC, 0, 0, 0, 0, 0x66, 0x03, 0xD6, 0x01, 0x05, 0x10, 0x01, 0x02},
            none,
            [](auto& t) {
                auto& p = dynamic_cast<emi2::A_PropertyValue_Response_PDU&>(*t.getApdu()).getPayloadFormatter();
                p.setObjectIndex(1);
                p.setPropertyId(5);
                p.setCount(1);
                p.setStartIndex(1);
                p.setData({0x02});
            },
            [](const auto& t) {
                EXPECT_EQ(pduOf<emi2::A_PropertyValue_Response_PDU>(t).getPayloadFormatter().getData(), (Bytes{0x02}));
            },
            [](auto& t) { installPdu<emi2::A_PropertyValue_Response_PDU>(t); }),
    };
}

}  // namespace

// gtest calls this when it prints a TelegramCase parameter; it shows only the name, not the bytes
// or closures.
void PrintTo(const TelegramCase& entry, std::ostream* out)
{
    *out << entry.name;
}

const std::vector<TelegramCase>& telegramCases()
{
    // Built on the first call only, with the language making that first initialization happen once
    // even under concurrent first calls; later calls return the same vector by reference.
    static const std::vector<TelegramCase> cases = [] {
        std::vector<TelegramCase> all;
        // Groups are appended in this fixed order, so a case's index in the result depends on the
        // sizes of the groups before it.
        for (auto group : {applicationScaffolds(), lDataTelegrams(), localManagement(), emi2Transport()})
            all.insert(all.end(), group.begin(), group.end());
        return all;
    }();
    return cases;
}

}  // namespace talvo::test::knx
