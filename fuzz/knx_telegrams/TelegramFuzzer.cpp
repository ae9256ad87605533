// Feeds arbitrary bytes to every telegram the ports and local device management read from an
// interface, as they read them: decode, test validity, read the fields. Whatever decodes must
// encode again to as many bytes as it consumed (or be refused with a Poco::Exception).
#include "knx/ApplicationScaffolds.h"
#include "knx/Telegrams.h"
#include "knx/Tpdu.h"
#include "knx/cemi/AdditionalInfo.h"
#include "knx/cemi/M_Prop.h"
#include "knx/cemi/PC_Value.h"
#include "knx/emi2/Pei.h"
#include "knx/emi2/TControlFrame.h"
#include "knx/emi2/TDataFrame.h"

#include <Poco/Exception.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using namespace vormek::knx;

namespace {

// An example with 12 input bytes: if decode reports 10 consumed, encode must produce exactly 10
// bytes, and the last 2 input bytes play no part. A refusal from decode or encode ends the probe
// quietly. A count below zero or above the input size traps.
template <typename T>
void probe(T& telegram, const std::vector<unsigned char>& bytes)
{
    int consumed = 0;
    try {
        consumed = telegram.decode(bytes);
    } catch (const Poco::Exception&) {
        return;
    }
    if (consumed < 0 || static_cast<std::size_t>(consumed) > bytes.size())
        __builtin_trap();
    // The result is discarded; the call only checks that validation can run on whatever decode
    // accepted.
    static_cast<void>(telegram.isValid());
    std::vector<unsigned char> encoded;
    try {
        telegram.encode(encoded);
    } catch (const Poco::Exception&) {
        return;
    }
    if (encoded.size() != static_cast<std::size_t>(consumed))
        __builtin_trap();
}

// A new telegram is made for every type, so no state from one probe reaches the next.
template <typename T>
void probe(const std::vector<unsigned char>& bytes)
{
    T telegram;
    probe(telegram, bytes);
}

// The same indication is probed once for each APDU type, with an empty APDU of that type set
// before decoding.
template <typename Pdu>
void probeTData(const std::vector<unsigned char>& bytes)
{
    emi2::T_Data_Connected_Ind telegram;
    telegram.setApdu(std::make_shared<Pdu>());
    probe(telegram, bytes);
}

// Field reads that the round trip does not reach. They run only on bytes that cEMI L_Data accepts.
// A refused RF additional-info block is tolerated, and then the same bytes are tried again as a
// property-read confirmation.
void probeFrameFields(const std::vector<unsigned char>& bytes)
{
    cemi::L_Data frame;
    try {
        frame.decode(bytes);
    } catch (const Poco::Exception&) {
        return;
    }
    static_cast<void>(getTpduType(frame));
    static_cast<void>(frame.hasApciData());
    cemi::RfAdditionalInfo rf;
    try {
        rf.decode(frame.getAdditionalInfo());
    } catch (const Poco::Exception&) {
    }
    cemi::M_PropRead_Con confirmation;
    try {
        confirmation.decode(bytes);
        // The negative-response text is read only when the payload is non-empty.
        if (confirmation.isNegativeResponse() && !confirmation.getPayload().empty())
            static_cast<void>(confirmation.getNegativeResponseText());
    } catch (const Poco::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // All probes share this one copy of the input; each probe decodes it into its own new object.
    const std::vector<unsigned char> bytes(data, data + size);
    probe<cemi::L_Data>(bytes);
    probe<emi1::L_Data>(bytes);
    probe<cemi::L_Data_Con>(bytes);
    probe<PropertyValue_Response_Scaffold>(bytes);
    probe<Memory_Response_Scaffold>(bytes);
    probe<DeviceDescriptor_Response_Scaffold>(bytes);
    probe<Authorize_Response_Scaffold>(bytes);
    probe<IndividualAddress_Response_Scaffold>(bytes);
    probe<cemi::M_PropRead_Con>(bytes);
    probe<cemi::M_PropWrite_Con_NoData>(bytes);
    probe<cemi::PC_GetValue_Con>(bytes);
    probe<emi2::T_Connect_Con>(bytes);
    probe<emi2::PEI_Identify_Con>(bytes);
    probeTData<emi2::A_Memory_Response_PDU>(bytes);
    probeTData<emi2::A_PropertyValue_Response_PDU>(bytes);
    probeTData<emi2::A_DeviceDescriptor_Response_PDU>(bytes);
    probeFrameFields(bytes);
    return 0;
}
