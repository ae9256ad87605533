/*
 * Turns the decoded properties of one telegram into the texts of the bus monitor's columns. Each
 * column function reads its own keys from the PropertyCollection and gives an empty text where
 * they are missing. The AL-Data text walks the field list of the frame or APDU. formatField builds
 * each "Name=value" piece, fieldText adds the name of an integer value, and getDptData adds a
 * float reading. Key material that the secrets finder sees in an APDU is shown as "**". Names are
 * shortened through the shared AbbreviationHolder instance.
 */
#include "vormek/access/busmonitor/TelegramInterpreter.h"

#include "core/NameCase.h"
#include "describe/CodeTexts.h"
#include "describe/MessageCodes.h"
#include "describe/PropertyErrorTexts.h"
#include "describe/PropertyNames.h"
#include "describe/ReturnCodes.h"
#include "frame/knx/SecretFields.h"
#include "knx/AddressText.h"
#include "knx/TelegramSecrets.h"
#include "utility/LoggerFormatter.h"
#include "vormek/access/busmonitor/AbbreviationHolder.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <QObject>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <vector>

namespace qcl::TelegramInterpreter {

using Poco::Dynamic::Var;

namespace {

const std::string KnxProtocol = "knx";
const std::string KnxNetIpProtocol = "KNXnet/IP";
// Shown in place of a key that an APDU carries.
const std::string HiddenValue = "**";

Poco::Logger& logger()
{
    // The logger is looked up once, on the first call; C++ makes the initialisation of a
    // function-local static happen only once, even across threads.
    static Poco::Logger& log = Poco::Logger::get("qcl.TelegramInterpreter");
    return log;
}

Var read(const PropertyCollection& properties, const std::string& key)
{
    // A missing key gives an empty Var, which the isPresent helpers and equals treat as absent.
    return properties.getProperty(key, Var());
}

std::string readText(const PropertyCollection& properties, const std::string& key)
{
    return properties.getProperty(key, std::string()).convert<std::string>();
}

bool isPresent(const Var& value)
{
    return !value.isEmpty();
}

bool isPresentInteger(const Var& value)
{
    return !value.isEmpty() && value.isInteger();
}

bool equals(const Var& value, int number)
{
    return !value.isEmpty() && value.convert<int>() == number;
}

QString fromStd(const std::string& text)
{
    // The explicit length keeps the whole string, even if it holds a zero byte.
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The cEMI message code of a telegram exchanged with the local interface, tested by the predicate.
bool isLocalFrameWithCode(const PropertyCollection& properties, bool (*codeTest)(unsigned int))
{
    const std::string protocol = readText(properties, "frame.protocol");
    // Plain knx frames are candidates. Of the KNXnet/IP frames only a DeviceConfigurationRequest
    // counts, and any other protocol never counts as local.
    bool candidate = protocol == KnxProtocol;
    if (protocol == KnxNetIpProtocol)
        candidate = properties.getProperty("frame.name").convert<std::string>() == "DeviceConfigurationRequest";
    if (!candidate)
        return false;
    const Var code = read(properties, "message_code");
    // A code that is missing or not an integer gives false before the predicate is asked.
    return isPresentInteger(code) && codeTest(code.convert<unsigned int>());
}

bool isLocalFrame(const PropertyCollection& properties)
{
    return isLocalManagementFrame(properties) || isLocalTransportFrame(properties);
}

// The local interface as one end of a telegram: "PC" for this program, "Local" for the interface.
QString localEnd(bool thisProgram)
{
    // Both words go through tr, so they can be translated.
    return thisProgram ? QObject::tr("PC") : QObject::tr("Local");
}

bool isAnyOf(const std::string& name, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* candidate) { return name == candidate; });
}

const std::initializer_list<const char*> PropertyServices = {"PropertyDescriptionRead", "PropertyDescriptionResponse",
    "PropertyValueRead", "PropertyValueResponse", "PropertyValueWrite", "FunctionPropertyCommand",
    "FunctionPropertyStateRead", "FunctionPropertyStateResponse"};
const std::initializer_list<const char*> NetworkParameterServices = {"NetworkParameterRead", "NetworkParameterResponse",
    "NetworkParameterWrite", "SystemNetworkParameterRead", "SystemNetworkParameterResponse",
    "SystemNetworkParameterWrite"};
const std::initializer_list<const char*> ExtendedPropertyServices = {"PropertyExtValueRead", "PropertyExtValueResponse",
    "PropertyExtValueWriteCon", "PropertyExtValueWriteConRes", "PropertyExtValueWriteUnCon",
    "PropertyExtValueInfoReport", "PropertyExtDescriptionRead", "PropertyExtDescriptionResponse",
    "FunctionPropertyExtCommand", "FunctionPropertyExtStateRead", "FunctionPropertyExtStateResponse"};
const std::initializer_list<const char*> LocalPropertyFrames = {"MFuncPropReq", "MFuncPropCon",
    "GenericMPropWithoutData", "GenericMPropWithData", "GenericMPropNegative"};

// The name of value among fixed names, empty for any other value.
std::string fixedName(unsigned int value, std::initializer_list<std::pair<unsigned int, const char*>> names)
{
    // A linear search; the first pair with a matching number wins.
    for (const auto& [number, name] : names) {
        if (number == value)
            return name;
    }
    return {};
}

std::string objectTypeName(unsigned int objectType)
{
    return vormek::knx::getInterfaceObjectTypeName(objectType, std::string());
}

// The property name with the object type read strictly from the key beside it.
std::string propertyNameBy(const PropertyCollection& properties, const std::string& objectTypeKey, unsigned int propertyId)
{
    // The key is read with no default. Whatever this throws reaches the catch-all in
    // fieldValueName and gives no name.
    const unsigned int objectType = static_cast<unsigned int>(properties.getProperty(objectTypeKey).convert<int>());
    return shortPropertyName(objectType, propertyId);
}

std::string fieldValueNameOrThrow(const std::string& frameName, const std::string& field, unsigned int value,
                                  const PropertyCollection& properties, const std::string& keyPrefix)
{
    // Each branch pairs a frame name with a field and returns at once, even with an empty name, so
    // the branches below are never tried for that pair.
    if (isAnyOf(frameName, {"DeviceDescriptorRead", "DeviceDescriptorResponse"}) && field == "descriptor_type")
        return fixedName(value, {{0, "Mask"}, {2, "Easy"}, {63, "Err"}});
    if (frameName == "RestartType1" && field == "erase_code")
        return fixedName(value, {{1, "Restart"}, {2, "Factory"}, {3, "IA"}, {4, "AP"}, {5, "Param"}, {6, "Links"},
                                 {7, "FactoryWithoutIA"}, {8, "Persistently"}});
    if (frameName == "RestartType1Response" && field == "error_code")
        return vormek::knx::getRestartErrorShortText(static_cast<unsigned char>(value));
    if (isAnyOf(frameName, {"ADCRead", "ADCResponse"}) && field == "channel_nr")
        return fixedName(value, {{1, "V"}, {4, "PEI"}});
    if (isAnyOf(frameName, PropertyServices)) {
        if (field == "object_index")
            return value == 0 ? objectTypeName(0) : std::string();
        if (field == "property_id") {
            // Ids up to 50 are named as properties of object type 0. Higher ids are named only
            // when the object index is 0, so id 52 at index 3 gives an empty name.
            if (value <= 50)
                return shortPropertyName(0, value);
            return properties.getProperty(keyPrefix + "object_index").convert<int>() == 0 ? shortPropertyName(0, value)
                                                                                          : std::string();
        }
    }
    if (frameName == "PropertyDescriptionResponse" && field == "type")
        return vormek::knx::getPropertyDataTypeName(value, std::string());
    if (isAnyOf(frameName, NetworkParameterServices)) {
        // The network parameter services carry their object type in "object_type", so pid is named
        // against that key.
        if (field == "object_type")
            return objectTypeName(value);
        if (field == "pid")
            return propertyNameBy(properties, keyPrefix + "object_type", value);
    }
    if (isAnyOf(frameName, ExtendedPropertyServices) || isAnyOf(frameName, LocalPropertyFrames)) {
        // The extended property services and the local property frames name property_id against
        // "interface_object_type".
        if (field == "interface_object_type")
            return objectTypeName(value);
        if (field == "property_id")
            return propertyNameBy(properties, keyPrefix + "interface_object_type", value);
    }
    if (frameName == "PropertyExtDescriptionResponse" && field == "pdt")
        return vormek::knx::getPropertyDataTypeName(value, std::string());
    if (isAnyOf(frameName, LocalPropertyFrames) && field == "error")
        return vormek::knx::getPropertyErrorShortText(static_cast<unsigned char>(value));
    if (isAnyOf(frameName, {"MemoryExtReadResponse", "MemoryExtWriteResponse"}) && field == "return_code")
        return vormek::knx::getReturnCodeShortText(static_cast<unsigned char>(value));
    return {};
}

// One field of the AL-Data text: the formatted field and, for an integer, the name of its value in
// parentheses. Empty when the field is left out.
QString fieldText(const std::string& frameName, const vormek::frame::FieldDescriptions& descriptions,
                  const std::string& field, const Var& value, bool alwaysShow, const PropertyCollection& properties,
                  const std::string& keyPrefix)
{
    QString text = formatField(descriptions, field, value, alwaysShow);
    // An empty text means the field is left out. A value that is not an integer gets no name.
    if (text.isEmpty() || !isPresentInteger(value))
        return text;
    const std::string valueName =
        fieldValueName(frameName, field, value.convert<unsigned int>(), properties, keyPrefix);
    // For example, a RestartType1 with erase_code 2 gets "(Factory)" right after its value.
    if (!valueName.empty())
        text += QStringLiteral("(%1)").arg(fromStd(valueName));
    return text;
}

// Whether the telegram secrets finder sees key material in the APDU (an FDSK in the data of a
// function property service, say): the APDU's bytes, from the TPCI octet, are put in a bare cEMI
// L_Data.ind for it, whatever frame carried them.
bool apduCarriesSecret(const PropertyCollection& properties)
{
    const Var bytes = read(properties, "apdu.frame.data");
    // Only a byte vector is looked at; any other type, or an empty APDU, means no secret.
    if (bytes.isEmpty() || bytes.type() != typeid(std::vector<unsigned char>))
        return false;
    const auto& apdu = bytes.extract<std::vector<unsigned char>>();
    if (apdu.empty())
        return false;
    // The last header octet is apdu.size() - 1, so a 4-byte APDU gives 3. The APDU bytes follow
    // it.
    std::vector<unsigned char> telegram{0x29, 0x00, 0xB0, 0x60, 0x00, 0x00, 0x00, 0x00,
                                        static_cast<unsigned char>(apdu.size() - 1)};
    telegram.insert(telegram.end(), apdu.begin(), apdu.end());
    return vormek::knx::findSecretKey(telegram.data(), telegram.size(), vormek::knx::TelegramLayout::CEmi).has_value();
}

std::string dptDataOrThrow(const PropertyCollection& properties)
{
    if (!properties.hasProperty("apdu.data"))
        return {};
    const Var value = properties.getProperty("apdu.data");
    // Only a vector goes on. A vector of another element type makes extract throw, and getDptData
    // catches and logs that.
    if (value.isEmpty() || !value.isVector())
        return {};
    const auto& bytes = value.extract<std::vector<unsigned char>>();
    // Two bytes are read as a 16-bit float, e.g. " Float=21.50". A decode error gives "
    // Float=Err".
    if (bytes.size() == 2) {
        try {
            return fmt::format(" Float={:.2f}", vormek::knx::decodeFloat16(bytes[0], bytes[1]));
        } catch (const Poco::Exception&) {
            return " Float=Err";
        }
    }
    if (bytes.size() == 4) {
        // Four bytes are put together big-endian and copied into a float bit for bit, so 3F 80 00
        // 00 gives " Float=1".
        const std::uint32_t bits = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16
            | static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
        float number = 0;
        static_assert(sizeof(number) == sizeof(bits));
        std::memcpy(&number, &bits, sizeof(number));
        return fmt::format(" Float={}", number);
    }
    // Any other length gives no float text.
    return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Frame, address and link-layer columns

QString protocolText(const PropertyCollection& properties)
{
    return fromStd(readText(properties, "frame.protocol"));
}

QString serviceText(const PropertyCollection& properties)
{
    const std::string name = readText(properties, "frame.name");
    // For KNXnet/IP with a service type, the name of that number is shown instead of the frame
    // name.
    if (readText(properties, "frame.protocol") == KnxNetIpProtocol && properties.hasProperty("header.service_type"))
        return fromStd(vormek::frame::knxnetip::getServiceTypeName(
            properties.getProperty("header.service_type").convert<unsigned short>()));
    // These two frames show their frame name rather than the name of the message code they may
    // carry.
    if (name == "TunnellingRequest" || name == "DeviceConfigurationRequest")
        return fromStd(name);
    const Var code = read(properties, "message_code");
    // Otherwise the name of the cEMI message code is shown; without an integer code the frame name
    // is shown.
    if (isPresentInteger(code))
        return fromStd(vormek::knx::cemi::getMessageCodeName(code.convert<unsigned int>()));
    return fromStd(name);
}

QString startItemText(const PropertyCollection& properties)
{
    return fromStd(readText(properties, "start_item"));
}

QString numberOfItemsText(const PropertyCollection& properties)
{
    return fromStd(readText(properties, "number_of_items"));
}

QString sourceAddressText(const PropertyCollection& properties, bool sent)
{
    const Var source = read(properties, "source");
    if (isPresentInteger(source)) {
        // Source 0 on a sent telegram is this program, "PC"; any other source is shown as an
        // individual address.
        if (equals(source, 0) && sent)
            return localEnd(true);
        return fromStd(vormek::knx::formatIndividualAddress(source.convert<unsigned int>()));
    }
    // A local frame with no source shows "PC" when sent and "Local" otherwise. The destination
    // below uses !sent, so the two ends swap.
    if (isLocalFrame(properties))
        return localEnd(sent);
    return {};
}

QString destinationAddressText(const PropertyCollection& properties, bool sent)
{
    const Var destination = read(properties, "destination");
    // A missing address type defaults to true, so the destination is taken as a group address.
    const bool group = properties.getProperty("control_field_2.destination_address_type", true).convert<bool>();
    if (isPresentInteger(destination)) {
        // Group address 0 shows "Broadc" when the broadcast flag is set, and also when the flag is
        // missing; it shows "SysBroadc" when the flag is cleared.
        if (group && equals(destination, 0)) {
            const bool broadcast =
                properties.getProperty("control_field_1.system_broadcast_flag", true).convert<bool>();
            return broadcast ? QStringLiteral("Broadc") : QStringLiteral("SysBroadc");
        }
        const unsigned int address = destination.convert<unsigned int>();
        return fromStd(group ? vormek::knx::formatGroupAddress(address) : vormek::knx::formatIndividualAddress(address));
    }
    if (isLocalFrame(properties))
        return localEnd(!sent);
    return {};
}

QString controlText(const PropertyCollection& properties)
{
    const std::string format = readText(properties, "frame_format");
    // Ack, poll and invalid frames return their own word and skip the flag letters below.
    if (format == "l_ack")
        return ackTypeText(read(properties, "l_ack_type"));
    if (format == "l_poll")
        return QStringLiteral("POLL");
    if (format == "l_invalid")
        return QStringLiteral("ERROR");
    QString text;
    const Var frameType = read(properties, "control_field_1.frame_type_flag");
    // Frame type 1 gives "S" and any other present value gives "L".
    if (isPresent(frameType))
        text += equals(frameType, 1) ? QStringLiteral("S") : QStringLiteral("L");
    const Var repeat = read(properties, "control_field_1.repeat_flag");
    const Var code = read(properties, "message_code");
    // The repeat mark is shown only alongside an integer message code. A non-zero repeat flag
    // gives two spaces; a zero flag gives " R", or " !R" for code 0x11.
    if (isPresent(repeat) && isPresentInteger(code)) {
        if (!equals(repeat, 0))
            text += QStringLiteral("  ");
        else
            text += equals(code, 0x11) ? QStringLiteral(" !R") : QStringLiteral(" R");
    }
    if (equals(read(properties, "control_field_1.confirm_flag"), 1))
        text += QStringLiteral(" E");
    return text;
}

QString ackTypeText(const Var& ackType)
{
    if (ackType.isEmpty())
        return {};
    // Any value other than the four listed gives "ERROR".
    switch (ackType.convert<int>()) {
    case 0xCC: return QStringLiteral("ACK");
    case 0x0C: return QStringLiteral("NACK");
    case 0xC0: return QStringLiteral("BUSY");
    case 0x00: return QStringLiteral("NK+BS");
    default: return QStringLiteral("ERROR");
    }
}

QString priorityText(const PropertyCollection& properties)
{
    const Var priority = read(properties, "control_field_1.priority");
    if (!isPresent(priority))
        return {};
    switch (priority.convert<int>()) {
    case 0: return QStringLiteral("sys");
    case 1: return QStringLiteral("hi");
    case 2: return QStringLiteral("al");
    case 3: return QStringLiteral("lo");
    // A priority outside 0 to 3 gives an empty text.
    default: return {};
    }
}

QString hopCountText(const PropertyCollection& properties)
{
    return fromStd(readText(properties, "control_field_2.hop_count"));
}

QString linkLayerAckText(const PropertyCollection&)
{
    // The text is empty whatever the telegram holds.
    return {};
}

bool isLocalManagementFrame(const PropertyCollection& properties)
{
    return isLocalFrameWithCode(properties, &vormek::knx::cemi::isManagementMessageCode);
}

bool isLocalTransportFrame(const PropertyCollection& properties)
{
    return isLocalFrameWithCode(properties, &vormek::knx::cemi::isTransportMessageCode);
}

// ---------------------------------------------------------------------------------------------
// Transport, application and security columns

QString tpciText(const PropertyCollection& properties)
{
    const Var flag = read(properties, "tpdu.data_control_flag");
    const Var numbered = read(properties, "tpdu.numbered");
    if (!isPresent(flag) || !isPresent(numbered))
        return {};
    // Data telegrams are named by the numbered flag alone. Control telegrams need both numbered
    // and control_data, and any other pairing gives an empty text.
    if (!equals(flag, 1))
        return equals(numbered, 1) ? QStringLiteral("N-Data") : QStringLiteral("U-Data");
    const Var control = read(properties, "tpdu.control_data");
    if (equals(numbered, 0) && equals(control, 0))
        return QStringLiteral("Open");
    if (equals(numbered, 0) && equals(control, 1))
        return QStringLiteral("Close");
    if (equals(numbered, 1) && equals(control, 2))
        return QStringLiteral("T-Ack");
    if (equals(numbered, 1) && equals(control, 3))
        return QStringLiteral("T-Nack");
    return {};
}

QString transportSequenceText(const PropertyCollection& properties)
{
    const Var numbered = read(properties, "tpdu.numbered");
    const Var sequence = read(properties, "tpdu.seq_no");
    // A sequence number is shown only for numbered telegrams.
    if (!isPresent(numbered) || !isPresent(sequence) || !equals(numbered, 1))
        return {};
    return fromStd(sequence.convert<std::string>());
}

QString securityServiceText(const PropertyCollection& properties)
{
    if (readText(properties, "apdu.frame.name") != "SecureApdu")
        return {};
    const Var control = read(properties, "apdu.scf");
    // Only a SecureApdu gets a text. Its scf values 0, 2 and 3 are named, and any other value, a
    // missing one included, shows "Unknown".
    if (equals(control, 0))
        return QStringLiteral("S-Data");
    if (equals(control, 2))
        return QStringLiteral("S-Sync.req");
    if (equals(control, 3))
        return QStringLiteral("S-Sync.res");
    return QStringLiteral("Unknown");
}

QString securitySequenceText(const PropertyCollection& properties)
{
    const Var sequence = read(properties, "apdu.seq_nr");
    if (!isPresent(sequence))
        return {};
    return fromStd(vormek::utility::valueToString(sequence, true, false));
}

QString apciText(const PropertyCollection& properties)
{
    const std::string name = readText(properties, "apdu.frame.name");
    // A SecureApdu shows "Encrypted" only for scf 0 and nothing otherwise; any other APDU name is
    // abbreviated.
    if (name == "SecureApdu")
        return equals(read(properties, "apdu.scf"), 0) ? QStringLiteral("Encrypted") : QString();
    return fromStd(AbbreviationHolder::instance()->abbreviate(name));
}

QString applicationDataText(const PropertyCollection& properties)
{
    QString result;
    vormek::frame::FieldDescriptions descriptions;
    // The fields of a local management frame sit at top-level keys with no "apdu." prefix. With
    // alwaysShow false, fields without a value are dropped.
    if (isLocalManagementFrame(properties)) {
        const std::string name = readText(properties, "frame.name");
        vormek::frame::knx::getFieldDescriptions(name, descriptions);
        for (const std::string& field : vormek::frame::knx::getFieldNames(name)) {
            // The message code is left out of the AL-Data text.
            if (field == "message_code")
                continue;
            const QString text = fieldText(name, descriptions, field, read(properties, field), false, properties, "");
            if (!text.isEmpty())
                result += text + QLatin1Char(' ');
        }
        return result;
    }
    const std::string name = readText(properties, "apdu.frame.name");
    // A telegram with no APDU name gives an empty AL-Data text.
    if (name.empty())
        return result;
    vormek::frame::knx::getFieldDescriptions(name, descriptions);
    // The APDU is checked for a key once per telegram, not once per field.
    const bool secretData = apduCarriesSecret(properties);
    for (const std::string& field : vormek::frame::knx::getFieldNames(name)) {
        // These fields have their own columns: security service, security sequence and APCI.
        if (field == "scf" || field == "seq_nr" || field == "apci")
            continue;
        // A field the frame marks as secret, or "data" when the APDU carries a key, is shown as
        // "**" instead of its value.
        const bool hidden = vormek::frame::knx::isSecretApduField(name, field) || (secretData && field == "data");
        const Var value = hidden ? Var(HiddenValue) : read(properties, "apdu." + field);
        // With alwaysShow true every APDU field gives at least "Name=", and each piece is followed
        // by a space.
        result += fieldText(name, descriptions, field, value, true, properties, "apdu.") + QLatin1Char(' ');
    }
    // A missing apci defaults to 0, which adds no float; only apci 1 and 2 get the float reading.
    const int apci = properties.getProperty("apdu.apci", 0).convert<int>();
    if (apci == 1 || apci == 2)
        result += fromStd(getDptData(properties));
    return result;
}

QString additionalInfoText(const PropertyCollection& properties)
{
    // The entries are read by index, and a missing count means none. Two entries give "T1 a | T2
    // b", where each type is abbreviated and followed by its description.
    const unsigned int count = properties.getProperty("additional_info.#_info", 0).convert<unsigned int>();
    const AbbreviationHolder* abbreviations = AbbreviationHolder::instance();
    std::string result;
    for (unsigned int n = 0; n < count; ++n) {
        const std::string base = fmt::format("additional_info.{}_info", n);
        const std::string type = readText(properties, base + ".type:description");
        const std::string info = readText(properties, base + ".info:description");
        if (n != 0)
            result += " | ";
        result += fmt::format("{} {}", abbreviations->abbreviate(type), info);
    }
    return fromStd(result);
}

// ---------------------------------------------------------------------------------------------
// Pieces of the AL-Data text

QString formatField(const vormek::frame::FieldDescriptions& descriptions, const std::string& field, const Var& value,
                    bool alwaysShow)
{
    // The snake_case field name is made PascalCase first and then abbreviated.
    const std::string shown = AbbreviationHolder::instance()->abbreviate(snakeCaseToPascalCase(field));
    std::string suffix;
    if (const auto found = descriptions.find(field + ".suffix"); found != descriptions.end())
        suffix = found->second.convert<std::string>();
    bool hex = false;
    // The value is shown in hex only when the display mode is exactly "hex".
    if (const auto found = descriptions.find(field + ".prefered_display_mode"); found != descriptions.end())
        hex = found->second.convert<std::string>() == "hex";
    const std::string valueText = vormek::utility::valueToString(value, hex, !hex);
    // An empty value drops the whole field unless alwaysShow is set.
    if (!alwaysShow && valueText.empty())
        return {};
    // One arg call for all three, so that a "%1" inside a value from the wire stays as it is.
    return QStringLiteral("%1=%2%3").arg(fromStd(shown), fromStd(valueText), fromStd(suffix));
}

std::string fieldValueName(const std::string& frameName, const std::string& field, unsigned int value,
                           const PropertyCollection& properties, const std::string& keyPrefix)
{
    // Any exception gives an empty name, so a bad key or conversion costs only the name and never
    // the row.
    try {
        return fieldValueNameOrThrow(frameName, field, value, properties, keyPrefix);
    } catch (...) {
        return {};
    }
}

std::string shortPropertyName(unsigned int objectType, unsigned int propertyId)
{
    // Object type 0 ids 101 to 132 become "Ch01Param" to "Ch32Param", so 105 gives "Ch05Param".
    // Object type 16 ids 61 to 260 become "Str001" to "Str200".
    if (objectType == 0 && propertyId >= 101 && propertyId <= 132)
        return fmt::format("Ch{:02}Param", propertyId - 100);
    if (objectType == 16 && propertyId >= 61 && propertyId <= 260)
        return fmt::format("Str{:03}", propertyId - 60);
    std::string name = vormek::knx::getPropertyName(objectType, propertyId, std::string());
    // Whitespace is taken out of the name before it is abbreviated.
    name.erase(std::remove_if(name.begin(), name.end(),
                              [](unsigned char c) { return std::isspace(c) != 0; }),
               name.end());
    return AbbreviationHolder::instance()->abbreviate(name);
}

std::string getDptData(const PropertyCollection& properties)
{
    try {
        return dptDataOrThrow(properties);
    } catch (const Poco::Exception& error) {
        if (logger().warning())
            logger().warning(fmt::format("Warning in getDptData {}", error.displayText()));
    } catch (...) {
        if (logger().error())
            logger().error("Unknown error in getDptData");
    }
    return {};
}

}  // namespace qcl::TelegramInterpreter
