// tshark as an independent decoder of the recorded-frame corpus: every datagram is described by the
// KNXnet/IP service-frame parser (with the cEMI message of tunnelling and device-configuration
// requests) and dissected by tshark in one run; per frame, the KNXnet/IP and cEMI fields that both
// decoders show must agree, and nothing we call valid may be malformed for tshark. Where the two
// read a field differently by design, the divergence is listed below with its reason.
#include "frame/ip/ServiceFrameParser.h"
#include "frame/knx/CemiDispatch.h"
#include "support/FrameCorpus.h"
#include "support/TestEnvironment.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <set>

using talvo::test::CorpusFrame;
using vormek::utility::PropertyCollection;
using Bytes = std::vector<unsigned char>;

namespace {

using Values = std::vector<std::string>;
using Extractor = std::function<std::optional<Values>(const PropertyCollection&)>;

// Yields the property as one decimal text, or nothing when the key is absent or holds a string; a
// string stands where no number could be read, so such a field is skipped rather than compared.
std::optional<Values> number(const PropertyCollection& ours, const std::string& key) {
    if (!ours.hasProperty(key) || ours.getProperty(key).isString())
        return std::nullopt;
    // The decimal form matches what normalised makes of tshark's text. For example, a service type
    // of 0x0420 becomes "1056" on both sides.
    return Values{std::to_string(ours.getProperty(key).convert<unsigned long>())};
}

std::optional<Bytes> bytes(const PropertyCollection& ours, const std::string& key) {
    if (!ours.hasProperty(key) || ours.getProperty(key).isString())
        return std::nullopt;
    // extract takes the value as exactly Bytes, with no conversion.
    return ours.getProperty(key).extract<Bytes>();
}

// The first key that the description holds.
Extractor firstOf(std::vector<std::string> keys) {
    // Keys are tried in the given order and the first numeric one wins. The keys are captured by
    // value, so the extractor outlives the initialiser list.
    return [keys](const PropertyCollection& ours) -> std::optional<Values> {
        for (const auto& key : keys) {
            if (auto value = number(ours, key))
                return value;
        }
        return std::nullopt;
    };
}

// One value per endpoint, in wire order, made of the endpoint's fields.
Extractor perEndpoint(const std::function<std::optional<std::string>(const PropertyCollection&, const std::string&)>& read) {
    return [read](const PropertyCollection& ours) -> std::optional<Values> {
        Values values;
        // The fixed order discovery, control, data is the order in which the endpoints sit in the
        // datagram. tshark lists repeated fields in that same order, and the comparison is
        // order-sensitive.
        for (const char* endpoint : {"discovery_endpoint", "control_endpoint", "data_endpoint"}) {
            if (auto value = read(ours, endpoint))
                values.push_back(*value);
        }
        // An empty list becomes nothing, so frames without endpoints skip the field instead of
        // expecting tshark to show none.
        return values.empty() ? std::nullopt : std::optional<Values>(values);
    };
}

std::optional<Bytes> hpaiAddress(const PropertyCollection& ours, const std::string& endpoint) {
    auto data = bytes(ours, endpoint + ".data");
    // Only six bytes of HPAI data count: four address bytes, then two port bytes. Any other size
    // gives nothing for both ipaddr and port.
    return data && data->size() == 6 ? data : std::nullopt;
}

// One value per additional-information entry.
Extractor perEntry(const std::string& field) {
    return [field](const PropertyCollection& ours) -> std::optional<Values> {
        // Without an entry count there is no additional information, and the field is skipped.
        if (!ours.hasProperty("additional_info.#_info"))
            return std::nullopt;
        Values values;
        const auto count = ours.getProperty("additional_info.#_info").convert<unsigned int>();
        // Each counted entry i must hold the field as a number under the key
        // additional_info.i_info.field, since the result of number is dereferenced unchecked.
        for (unsigned int i = 0; i < count; ++i)
            values.push_back(number(ours, fmt::format("additional_info.{}_info.{}", i, field))->front());
        return values;
    };
}

std::optional<unsigned long> numberOf(const PropertyCollection& ours, const std::string& key) {
    auto value = number(ours, key);
    // Goes through the decimal text of number, so the same presence and string rules apply.
    return value ? std::optional<unsigned long>(std::stoul(value->front())) : std::nullopt;
}

unsigned long messageCode(const PropertyCollection& ours) {
    // 0x100 lies outside a byte, so a frame without a message code never equals any one-byte code
    // tested against it.
    return numberOf(ours, "message_code").value_or(0x100);
}

bool isNegativeConfirmation(const PropertyCollection& ours) {
    const unsigned long code = messageCode(ours);
    // The comparison with an optional is false when nr_of_elem is missing, so only a present zero
    // element count qualifies.
    return (code == 0xF5 || code == 0xFB) && numberOf(ours, "nr_of_elem") == 0ul;
}

const std::vector<std::pair<std::string, Extractor>>& fieldMap() {
    // Built once, on first use. The keys are tshark field names, and their order is the order in
    // which the fields are requested from tshark and checked per frame.
    static const std::vector<std::pair<std::string, Extractor>> map{
        {"knxip.service", firstOf({"header.service_type"})},
        {"knxip.totallength", firstOf({"header.total_length"})},
        {"knxip.hostprotocol", perEndpoint([](const PropertyCollection& ours, const std::string& endpoint) {
             auto value = number(ours, endpoint + ".host_protocol_code");
             return value ? std::optional<std::string>(value->front()) : std::nullopt;
         })},
        {"knxip.ipaddr", perEndpoint([](const PropertyCollection& ours, const std::string& endpoint) {
             auto address = hpaiAddress(ours, endpoint);
             // fmt prints the unsigned char bytes as integers, giving a dotted quad such as
             // 192.168.1.10.
             return address ? std::optional<std::string>(fmt::format("{}.{}.{}.{}", (*address)[0], (*address)[1],
                                                                     (*address)[2], (*address)[3]))
                            : std::nullopt;
         })},
        {"knxip.port", perEndpoint([](const PropertyCollection& ours, const std::string& endpoint) {
             auto address = hpaiAddress(ours, endpoint);
             // The port is big-endian: bytes 0x0E 0x57 give 0x0E57 = 3671.
             return address ? std::optional<std::string>(std::to_string(((*address)[4] << 8) | (*address)[5]))
                            : std::nullopt;
         })},
        {"knxip.conn.type", firstOf({"connection_request_information.connection_type_code",
                                     "connection_response_data_block.connection_type_code"})},
        {"knxip.tunnel.layer",
         [](const PropertyCollection& ours) -> std::optional<Values> {
             // The layer exists only for connection type code 4 with at least one CRI data byte.
             // The type is compared as its decimal text "4".
             auto type = number(ours, "connection_request_information.connection_type_code");
             auto data = bytes(ours, "connection_request_information.data");
             if (!type || type->front() != "4" || !data || data->empty())
                 return std::nullopt;
             return Values{std::to_string(data->front())};
         }},
        {"knxip.channel", firstOf({"communication_channel_id", "connection_header.communication_channel_id"})},
        {"knxip.status",
         [](const PropertyCollection& ours) -> std::optional<Values> {
             // The fourth byte of a connection header is the status in an acknowledge only.
             const std::string name = ours.getStringProperty("frame.name");
             // frame.name must be present, since getStringProperty is used. A name ending in "Ack"
             // takes the status from the header's fourth byte; any other frame uses its own status
             // property.
             if (name.size() > 3 && name.compare(name.size() - 3, 3, "Ack") == 0)
                 return number(ours, "connection_header.service_type_specific");
             return number(ours, "status");
         }},
        {"knxip.seqctr", firstOf({"connection_header.sequence_counter"})},
        {"cemi.mc", firstOf({"message_code"})},
        {"cemi.ai.n", firstOf({"additional_info_length"})},
        {"cemi.ait.n", perEntry("type")},
        {"cemi.aie.n", perEntry("length")},
        {"cemi.sa", firstOf({"source"})},
        {"cemi.da", firstOf({"destination"})},
        {"cemi.ft", firstOf({"control_field_1.frame_type_flag"})},
        {"cemi.prio", firstOf({"control_field_1.priority"})},
        {"cemi.hc", firstOf({"control_field_2.hop_count"})},
        {"cemi.len", firstOf({"npdu.length"})},
        {"cemi.tpt", firstOf({"tpdu.data_control_flag"})},
        {"cemi.st", firstOf({"tpdu.numbered"})},
        {"cemi.ot", firstOf({"interface_object_type"})},
        {"cemi.oi", firstOf({"object_instance"})},
        {"cemi.pid", firstOf({"property_id"})},
        {"cemi.n", firstOf({"nr_of_elem"})},
        {"cemi.x", firstOf({"start_index"})},
        {"cemi.e", firstOf({"error"})},
        {"cemi.data",
         [](const PropertyCollection& ours) -> std::optional<Values> {
             // tshark's data of a negative property confirmation is the error code, and that of a
             // function-property confirmation starts with the return code.
             if (isNegativeConfirmation(ours))
                 return Values{talvo::test::toHex({static_cast<unsigned char>(*numberOf(ours, "error"))})};
             // Only messages that carry a data property are compared here, as one hex text.
             auto data = bytes(ours, "data");
             if (!data)
                 return std::nullopt;
             // For message code 0xFA, the return code byte is put in front of the data to match
             // tshark's layout.
             if (messageCode(ours) == 0xFA)
                 data->insert(data->begin(), static_cast<unsigned char>(*numberOf(ours, "return_code")));
             return Values{talvo::test::toHex(*data)};
         }},
    };
    // Returned by reference to the static, so every caller shares one list in one order.
    return map;
}

// tshark's text of a field, split at its occurrences; numbers in decimal.
Values normalised(const std::string& field, const std::string& text) {
    Values values;
    std::size_t start = 0;
    // Splits at commas into one value per occurrence. For example, "0x0e57,0x0e58" gives two
    // values, and a trailing comma gives a final empty value. Callers never pass empty text, which
    // stoul would reject.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        std::string value = text.substr(start, end - start);
        if (field != "knxip.ipaddr" && field != "cemi.data")
            value = std::to_string(std::stoul(value, nullptr, 0));
        values.push_back(value);
        start = end + 1;
    }
    return values;
}

bool isRawFrame(const PropertyCollection& ours) {
    const unsigned long code = messageCode(ours);
    // Message codes whose frame tshark shows as raw bytes, per the reason in divergences.
    return code == 0x10 || code == 0x2B || code == 0x2D || code == 0x2F;
}

bool isTransport(const PropertyCollection& ours) {
    const unsigned long code = messageCode(ours);
    return code == 0x41 || code == 0x4A || code == 0x89 || code == 0x94;
}

bool hasRadioEntry(const PropertyCollection& ours) {
    auto type = number(ours, "additional_info.0_info.type");
    // A raw frame whose first additional-information entry has type 2.
    return isRawFrame(ours) && type && type->front() == "2";
}

// A code outside the message codes that both decoders know.
bool isUnknownCode(const PropertyCollection& ours) {
    static const std::set<unsigned long> known{0x10, 0x11, 0x29, 0x2B, 0x2D, 0x2E, 0x2F, 0x41, 0x4A, 0x89, 0x94,
                                               0xF0, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC};
    // Requires a message_code property, so frames without cEMI are never "unknown".
    return ours.hasProperty("message_code") && known.count(messageCode(ours)) == 0;
}

struct Divergence {
    // The tshark field names that this divergence exempts from comparison.
    std::set<std::string> fields;
    // Decides per frame whether the exemption holds.
    std::function<bool(const PropertyCollection&)> applies;
    // Text for the reader only. It takes no part in the checks.
    const char* reason;
};

const std::vector<Divergence>& divergences() {
    static const std::vector<Divergence> list{
        {{"cemi.sa", "cemi.da", "cemi.ft", "cemi.prio", "cemi.hc", "cemi.len", "cemi.tpt", "cemi.st"}, isRawFrame,
         "tshark shows the raw frame of L_Busmon and L_Raw as bytes"},
        {{"cemi.ai.n", "cemi.ait.n", "cemi.aie.n"}, hasRadioEntry,
         "we show a radio frame re-packed, its radio fields as an additional-information entry"},
        {{"cemi.st"}, isTransport,
         "our numbered flag of a transport message follows its message code, tshark's the TPCI bits"},
        {{"cemi.e"}, isNegativeConfirmation,
         "tshark shows the error code of a negative property confirmation as data (compared there)"},
        {{"cemi.mc"}, isUnknownCode, "tshark shows no message code outside its table"},
    };
    return list;
}

// Frames that we call valid and tshark calls malformed.
const std::map<std::string, const char*> AcceptedMalformed{
    {"tdata_connected_numbered", "tshark wants the TPCI bits of a cEMI transport message zero"},
};

// A field is skipped for a frame when any listed divergence names it and its predicate holds for
// that frame's description.
bool isDivergent(const std::string& field, const PropertyCollection& ours) {
    for (const Divergence& divergence : divergences()) {
        if (divergence.fields.count(field) != 0 && divergence.applies(ours))
            return true;
    }
    return false;
}

struct Described {
    PropertyCollection properties;
    bool valid = false;
};

Described describe(const Bytes& datagram) {
    // The description is filled before validity is decided, so invalid frames are still compared
    // field by field.
    Described described;
    vormek::frame::ip::ServiceFrameParser parser(datagram.data(), datagram.size(), false);
    vormek::frame::ip::ServiceFrame& frame = parser.getFrame();
    frame.toProperties(described.properties);
    described.valid = frame.isValid();
    const unsigned short service = frame.getServiceType();
    // Only service types 0x0420 and 0x0310 carry a cEMI message that must also pass
    // isCemiFrameValid; for all others, the service-frame check alone decides.
    if (described.valid && (service == 0x0420 || service == 0x0310))
        described.valid = vormek::frame::knx::isCemiFrameValid(frame.getData(false));
    return described;
}

}  // namespace

TEST(DescribeCorpusWithTshark, FieldsAgreeAndNothingValidIsMalformed) {
    const std::vector<CorpusFrame> corpus = talvo::test::readDescribeCorpus(talvo::test::sourcePath(""));
    std::vector<Bytes> datagrams;
    std::vector<std::string> fields;
    for (const auto& frame : corpus)
        datagrams.push_back(frame.datagram);
    for (const auto& entry : fieldMap())
        fields.push_back(entry.first);
    // A single tshark run returns one map per datagram, in corpus order, keyed by field name. It
    // must also hold "_ws.malformed", since at() throws on a missing key.
    const auto dissected = talvo::test::tsharkFieldsOfEach(datagrams, fields);

    // Collects each field compared on any frame, for the coverage check after the loop.
    std::set<std::string> comparedFields;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        SCOPED_TRACE(corpus[i].name);
        const Described ours = describe(corpus[i].datagram);
        const auto& theirs = dissected[i];
        // The malformed check runs only for frames we call valid, minus those listed in
        // AcceptedMalformed.
        if (ours.valid && AcceptedMalformed.count(corpus[i].name) == 0)
            EXPECT_EQ(theirs.at("_ws.malformed"), "") << "valid for us, malformed for tshark";
        int compared = 0;
        for (const auto& [field, extract] : fieldMap()) {
            const std::optional<Values> value = extract(ours.properties);
            // A field is skipped when we show no value or a divergence applies. Otherwise tshark
            // must show it.
            if (!value || isDivergent(field, ours.properties))
                continue;
            const std::string& text = theirs.at(field);
            if (text.empty()) {
                ADD_FAILURE() << field << " not shown by tshark";
                continue;
            }
            // Vector equality, so count and order must match, e.g. both endpoints' ports in wire
            // order.
            EXPECT_EQ(*value, normalised(field, text)) << field;
            comparedFields.insert(field);
            ++compared;
        }
        // Every frame has a header, so at least service type and total length are compared.
        EXPECT_GE(compared, 2) << "header fields at least";
    }
    // Every field of the list meets at least one frame of the corpus, but the error code, which
    // tshark shows as data.
    EXPECT_EQ(comparedFields.size(), fieldMap().size() - 1);
    EXPECT_EQ(comparedFields.count("cemi.e"), 0u);
}
