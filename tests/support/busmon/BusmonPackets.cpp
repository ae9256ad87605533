/*
 * Builds the byte forms of KNX traffic for bus monitor tests and wraps them into access packets or
 * tag packets. From one LData description it makes cEMI L_Data messages and TP1 frames; it also
 * makes bus monitor indications, property and reset messages, and KNXnet/IP frames. sampleCorpus
 * derives a fixed, named list by copying and changing LData values one after another. PacketMix
 * draws a seed-determined mix of the same kinds, each with a random direction.
 */
#include "support/busmon/BusmonPackets.h"

#include "access/core/AccessPacket.h"
#include "connector/TagPacket.h"

#include <stdexcept>

namespace talvo::test::busmon {

namespace {

// Big-endian split of a 16-bit field: for 0x1201, high gives 0x12 and low gives 0x01.
unsigned char high(unsigned int value)
{
    return static_cast<unsigned char>((value >> 8) & 0xFF);
}

unsigned char low(unsigned int value)
{
    return static_cast<unsigned char>(value & 0xFF);
}

void append(Bytes& bytes, const Bytes& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
}

// The TPDU length as the length fields code it: the bytes after the TPCI.
unsigned char lengthAfterTpci(const Bytes& tpdu)
{
    if (tpdu.empty())
        throw std::invalid_argument("a TPDU has at least its TPCI byte");
    // apdu(0x080, {0x0C, 0x1A}) is four bytes long and codes as 3.
    return static_cast<unsigned char>(tpdu.size() - 1);
}

}  // namespace

Bytes LData::cemi() const
{
    // The info length travels in a single byte, so more than 255 bytes cannot be coded.
    if (additionalInfo.size() > 255)
        throw std::invalid_argument("additional information over 255 bytes");
    // Control field 1: bit 7 set for a standard frame, bit 5 repeat flag, bit 4 broadcast, bits
    // 3-2 priority, bit 1 ack request, bit 0 confirm error. A standard frame with repeatFlag and
    // broadcastFlag set, priority value 0 and no other flag gives 0xB0.
    const unsigned char control1 = static_cast<unsigned char>((extended ? 0x00 : 0x80) | (repeatFlag ? 0x20 : 0x00)
        | (broadcastFlag ? 0x10 : 0x00) | static_cast<unsigned char>(priority) << 2 | (ackRequest ? 0x02 : 0x00)
        | (confirmError ? 0x01 : 0x00));
    // Control field 2: bit 7 group destination, hop count masked to three bits in bits 6-4,
    // extended format in bits 3-0; a group destination with hop count 6 and format 0 gives 0xE0.
    const unsigned char control2 = static_cast<unsigned char>((groupDestination ? 0x80 : 0x00) | (hopCount & 0x07) << 4
        | (extendedFormat & 0x0F));
    Bytes bytes{messageCode, static_cast<unsigned char>(additionalInfo.size())};
    append(bytes, additionalInfo);
    append(bytes, {control1, control2, high(source), low(source), high(destination), low(destination),
                   lengthAfterTpci(tpdu)});
    append(bytes, tpdu);
    return bytes;
}

Bytes LData::tp1Frame() const
{
    // TP1 control field: frame type, 0, repeat, 1, priority, 0 0.
    const unsigned char control = static_cast<unsigned char>((extended ? 0x00 : 0x80) | (repeatFlag ? 0x20 : 0x00) | 0x10
        | static_cast<unsigned char>(priority) << 2);
    const unsigned char addressing = static_cast<unsigned char>((groupDestination ? 0x80 : 0x00) | (hopCount & 0x07) << 4);
    Bytes bytes{control};
    // An extended frame carries the addressing byte with the extended format right after the
    // control field, and a full length byte after the addresses.
    if (extended)
        bytes.push_back(static_cast<unsigned char>(addressing | (extendedFormat & 0x0F)));
    append(bytes, {high(source), low(source), high(destination), low(destination)});
    if (extended) {
        bytes.push_back(lengthAfterTpci(tpdu));
    } else {
        // A standard frame packs the length into the low four bits of the addressing byte, so at
        // most 15 bytes after the TPCI, that is 16 TPDU bytes.
        if (tpdu.size() > 16)
            throw std::invalid_argument("a standard frame carries at most 16 TPDU bytes");
        bytes.push_back(static_cast<unsigned char>(addressing | lengthAfterTpci(tpdu)));
    }
    append(bytes, tpdu);
    // Check byte: the XOR of all frame bytes, inverted; bytes that XOR to 0x5A get 0xA5 appended.
    unsigned char check = 0;
    for (unsigned char byte : bytes)
        check ^= byte;
    bytes.push_back(static_cast<unsigned char>(~check));
    return bytes;
}

Bytes additionalInfo(unsigned char type, const Bytes& data)
{
    // additionalInfo(0x04, {0x12, 0x34}) gives {0x04, 0x02, 0x12, 0x34}; such blocks can be
    // concatenated into one LData::additionalInfo.
    Bytes bytes{type, static_cast<unsigned char>(data.size())};
    append(bytes, data);
    return bytes;
}

Bytes apdu(unsigned short apci, const Bytes& data)
{
    // The 10-bit APCI is split: its top two bits go into the low bits of the TPCI byte, whose
    // other bits stay 0 until numbered sets them, and the low eight bits follow; apdu(0x3D5, ...)
    // starts 0x03, 0xD5.
    Bytes bytes{static_cast<unsigned char>((apci >> 8) & 0x03), low(apci)};
    append(bytes, data);
    return bytes;
}

Bytes numbered(unsigned char sequence, Bytes tpdu)
{
    // Sets bit 6 and the 4-bit sequence in bits 5-2, keeping bits 1-0: numbered(2, apdu(0x3D8,
    // ...)) turns 0x03 into 0x4B. An empty TPDU throws std::out_of_range from at.
    tpdu.at(0) = static_cast<unsigned char>(0x40 | (sequence & 0x0F) << 2 | (tpdu[0] & 0x03));
    return tpdu;
}

Bytes tConnect()
{
    return {0x80};
}

Bytes tDisconnect()
{
    return {0x81};
}

// Sequence in bits 5-2 over 0xC2: tAck(3) is 0xCE; tNack also sets bit 0, so tNack(3) is 0xCF.
Bytes tAck(unsigned char sequence)
{
    return {static_cast<unsigned char>(0xC2 | (sequence & 0x0F) << 2)};
}

Bytes tNack(unsigned char sequence)
{
    return {static_cast<unsigned char>(0xC3 | (sequence & 0x0F) << 2)};
}

Bytes busmonitor(const Bytes& rawFrame, unsigned char status, unsigned short timestamp)
{
    // Two info blocks: type 0x03 with the status byte and type 0x04 with the timestamp high byte
    // first, seven bytes in all. The raw frame follows without a length of its own.
    Bytes info = additionalInfo(0x03, {status});
    append(info, additionalInfo(0x04, {high(timestamp), low(timestamp)}));
    Bytes bytes{code::LBusmonInd, static_cast<unsigned char>(info.size())};
    append(bytes, info);
    append(bytes, rawFrame);
    return bytes;
}

Bytes busmonitorAck(unsigned char ackByte)
{
    return busmonitor({ackByte});
}

Bytes propertyMessage(unsigned char messageCode, unsigned short objectType, unsigned char instance,
                      unsigned char propertyId, unsigned char count, unsigned short start, const Bytes& data)
{
    // Count and start share two bytes: count in the top four bits, start's 12 bits below. Count 1
    // and start 1 give 0x10, 0x01; count 2 and start 0x123 give 0x21, 0x23. Higher values lose
    // their upper bits.
    Bytes bytes{messageCode, high(objectType), low(objectType), instance, propertyId,
                static_cast<unsigned char>((count & 0x0F) << 4 | ((start >> 8) & 0x0F)), low(start)};
    append(bytes, data);
    return bytes;
}

Bytes resetMessage(unsigned char messageCode)
{
    return {messageCode};
}

Bytes knxNetIpFrame(unsigned short serviceType, const Bytes& body)
{
    // The total length counts the six header bytes: a 10-byte body gives length 16, coded 0x00
    // 0x10.
    const std::size_t length = 6 + body.size();
    Bytes bytes{0x06, 0x10, high(serviceType), low(serviceType), high(static_cast<unsigned int>(length)),
                low(static_cast<unsigned int>(length))};
    append(bytes, body);
    return bytes;
}

Bytes tunnellingRequest(const Bytes& cemi, unsigned char channel, unsigned char sequence)
{
    // Connection header of four bytes (its own length, channel, sequence and a 0 byte), ahead of
    // the cEMI message.
    Bytes body{0x04, channel, sequence, 0x00};
    append(body, cemi);
    return knxNetIpFrame(0x0420, body);
}

Bytes deviceConfigurationRequest(const Bytes& cemi, unsigned char channel, unsigned char sequence)
{
    Bytes body{0x04, channel, sequence, 0x00};
    append(body, cemi);
    return knxNetIpFrame(0x0310, body);
}

vormek::connector::PacketPtr knxPacket(const Bytes& cemi, const std::string& interfaceText)
{
    auto packet = std::make_shared<vormek::access::KnxPacket>(cemi);
    packet->setConnectorDescription(interfaceText);
    return packet;
}

vormek::connector::PacketPtr knxNetIpPacket(const Bytes& frame, const std::string& interfaceText)
{
    auto packet = std::make_shared<vormek::access::KnxNetIpPacket>(frame);
    packet->setConnectorDescription(interfaceText);
    return packet;
}

vormek::connector::PacketPtr commentPacket(const std::string& text, int level)
{
    return std::make_shared<vormek::connector::TagPacket>(text, level);
}

std::vector<NamedSample> sampleCorpus()
{
    std::vector<NamedSample> samples;
    auto knx = [&](const std::string& name, const Bytes& bytes) { samples.push_back({name, "knx", bytes}); };
    auto ip = [&](const std::string& name, const Bytes& bytes) { samples.push_back({name, "KNXnet/IP", bytes}); };

    // Each sample starts from a copy of an earlier LData and changes a few fields, so an
    // assignment here affects every later sample copied from it.
    LData write;
    knx("group_write_ind", write.cemi());
    LData request = write;
    request.messageCode = code::LDataReq;
    request.source = 0x0000;
    request.priority = Priority::Normal;
    knx("group_write_req", request.cemi());
    LData confirm = request;
    confirm.messageCode = code::LDataCon;
    knx("group_write_con", confirm.cemi());
    LData floatWrite = write;
    floatWrite.tpdu = apdu(0x080, {0x0C, 0x1A});
    knx("group_write_float", floatWrite.cemi());
    LData read = write;
    read.tpdu = apdu(0x000);
    read.priority = Priority::Urgent;
    knx("group_read", read.cemi());
    LData response = write;
    response.tpdu = apdu(0x040, {0x41, 0xA8, 0x00, 0x00});
    response.repeatFlag = false;
    knx("group_response_repeated", response.cemi());
    LData broadcast = write;
    broadcast.destination = 0;
    broadcast.tpdu = apdu(0x100);
    broadcast.priority = Priority::System;
    knx("individual_address_read", broadcast.cemi());

    // individual is a point-to-point copy whose TPDU is replaced for each sample; later copies
    // take the TPDU it holds at that moment.
    LData individual = write;
    individual.groupDestination = false;
    individual.destination = 0x1201;
    individual.priority = Priority::System;
    individual.tpdu = tConnect();
    knx("t_connect", individual.cemi());
    individual.tpdu = numbered(0, apdu(0x3D5, {0x00, 0x0B, 0x10, 0x01}));
    knx("property_value_read", individual.cemi());
    LData answer = individual;
    // Swapping the addresses makes the answer go the other way.
    std::swap(answer.source, answer.destination);
    answer.tpdu = numbered(0, apdu(0x3D6, {0x00, 0x0B, 0x10, 0x01, 0x00, 0xFA, 0x01, 0x02, 0x03, 0x04}));
    knx("property_value_response", answer.cemi());
    answer.tpdu = tAck(0);
    knx("t_ack", answer.cemi());
    individual.tpdu = tNack(3);
    knx("t_nack", individual.cemi());
    individual.tpdu = numbered(1, apdu(0x300));
    knx("device_descriptor_read", individual.cemi());
    individual.tpdu = numbered(2, apdu(0x3D8, {0x00, 0x0B, 0x00}));
    knx("property_description_read", individual.cemi());
    individual.tpdu = tDisconnect();
    knx("t_disconnect", individual.cemi());

    // The 22-byte TPDU exceeds the 16 bytes of a standard TP1 frame, so only the extended form
    // lets tp1Frame build busmon_extended below.
    LData extended = individual;
    extended.extended = true;
    extended.tpdu = numbered(5, apdu(0x1CD, {0x00, 0x00, 0x00, 0x10, 0x0B, 0x01, 0x00, 0x01, 0x00, 0xFA, 0x01, 0x02,
                                            0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A}));
    knx("property_ext_value_response_extended", extended.cemi());
    LData withInfo = write;
    withInfo.additionalInfo = additionalInfo(0x04, {0x12, 0x34});
    knx("group_write_with_timestamp", withInfo.cemi());
    withInfo.additionalInfo = additionalInfo(0x03, {0x05});
    // A second block is appended by hand: type 0x06, length 4 and four data bytes.
    withInfo.additionalInfo.insert(withInfo.additionalInfo.end(), {0x06, 0x04, 0x00, 0x01, 0x02, 0x03});
    knx("group_write_with_two_infos", withInfo.cemi());
    LData secure = individual;
    secure.tpdu = apdu(0x3F1, {0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x11, 0x22, 0x33, 0x44});
    knx("secure_apdu", secure.cemi());

    knx("busmon_data", busmonitor(write.tp1Frame()));
    knx("busmon_extended", busmonitor(extended.tp1Frame()));
    knx("busmon_ack", busmonitorAck(ack::Ack));
    knx("busmon_nack", busmonitorAck(ack::Nack));
    knx("busmon_busy", busmonitorAck(ack::Busy));
    knx("busmon_nack_busy", busmonitorAck(ack::NackBusy));

    knx("prop_read_req", propertyMessage(code::MPropReadReq, 0x0000, 1, 0x0B, 1, 1));
    knx("prop_read_con", propertyMessage(code::MPropReadCon, 0x0000, 1, 0x0B, 1, 1, {0x00, 0xFA, 0x01, 0x02, 0x03, 0x04}));
    knx("prop_read_con_negative", propertyMessage(code::MPropReadCon, 0x0008, 1, 0x34, 0, 1, {0x07}));
    knx("prop_write_req", propertyMessage(code::MPropWriteReq, 0x0008, 1, 0x34, 1, 1, {0x00}));
    knx("reset_req", resetMessage(code::MResetReq));

    ip("tunnelling_group_write", tunnellingRequest(write.cemi()));
    LData connect = individual;
    connect.tpdu = tConnect();
    ip("tunnelling_t_connect", tunnellingRequest(connect.cemi(), 1, 7));
    ip("device_configuration_prop_read", deviceConfigurationRequest(propertyMessage(code::MPropReadReq, 0x0000, 1, 0x0B, 1, 1)));
    ip("tunnelling_ack", knxNetIpFrame(0x0421, {0x04, 0x01, 0x00, 0x00}));
    ip("connectionstate_request", knxNetIpFrame(0x0207, {0x01, 0x00, 0x08, 0x01, 127, 0, 0, 1, 0x0E, 0x57}));
    return samples;
}

// The same seed gives the same sequence of samples and directions, as long as the draws keep their
// order.
PacketMix::PacketMix(unsigned int seed) : _random(seed) {}

int PacketMix::pick(int below)
{
    // Uniform in 0 .. below-1; below must be at least 1.
    return std::uniform_int_distribution<int>(0, below - 1)(_random);
}

PacketMix::Sample PacketMix::nextBytes()
{
    // Common fields first: source 0x1100-0x11FF, any destination, one of four priority values, hop
    // count 0-7, and repeatFlag set in three draws of four.
    LData telegram;
    telegram.source = static_cast<unsigned short>(0x1100 + pick(256));
    telegram.destination = static_cast<unsigned short>(pick(0x10000));
    telegram.priority = static_cast<Priority>(pick(4));
    telegram.hopCount = static_cast<unsigned char>(pick(8));
    telegram.repeatFlag = pick(4) != 0;
    const unsigned char value = static_cast<unsigned char>(pick(256));
    // Cases 0 to 6 shape the telegram and fall through to the cEMI form at the end; cases 7 to 10
    // return their own bytes; 11 yields a tag sample with no bytes.
    switch (pick(12)) {
    case 0: telegram.tpdu = apdu(0x080, {value, static_cast<unsigned char>(pick(256))}); break;
    // Six bits of data are packed into the APCI itself, as 0x080 | (value & 0x3F), with no data
    // bytes.
    case 1: telegram.tpdu = apdu(static_cast<unsigned short>(0x080 | (value & 0x3F))); break;
    case 2: telegram.tpdu = apdu(0x000); break;
    case 3:
        telegram.groupDestination = false;
        telegram.tpdu = pick(2) ? tConnect() : tAck(static_cast<unsigned char>(pick(16)));
        break;
    case 4:
        telegram.groupDestination = false;
        telegram.tpdu = numbered(static_cast<unsigned char>(pick(16)), apdu(0x3D5, {0x00, value, 0x10, 0x01}));
        break;
    case 5:
        telegram.additionalInfo = additionalInfo(0x04, {value, value});
        telegram.tpdu = apdu(0x040, {value, value, value, value});
        break;
    case 6:
        telegram.extended = true;
        // 18 to 37 TPDU bytes, more than a standard frame holds, hence extended.
        telegram.tpdu = apdu(0x080, Bytes(static_cast<std::size_t>(16 + pick(20)), value));
        break;
    case 7: return {"knx", busmonitor(telegram.tp1Frame(), value, static_cast<unsigned short>(pick(0x10000)))};
    case 8: {
        static const unsigned char acks[] = {ack::Ack, ack::Nack, ack::Busy, ack::NackBusy};
        return {"knx", busmonitorAck(acks[pick(4)])};
    }
    case 9:
        return {"knx", propertyMessage(pick(2) ? code::MPropReadReq : code::MPropReadCon, 0, 1,
                                       static_cast<unsigned char>(pick(80)), 1, 1, {value})};
    case 10: return {"KNXnet/IP", tunnellingRequest(telegram.cemi(), 1, value)};
    default: return {"tag", {}};
    }
    // One telegram in three becomes L_Data.req, the rest L_Data.ind.
    telegram.messageCode = pick(3) == 0 ? code::LDataReq : code::LDataInd;
    return {"knx", telegram.cemi()};
}

DirectedPacket PacketMix::next()
{
    Sample sample = nextBytes();
    // Drawn after the sample, so the direction is part of the seeded sequence too.
    const int direction = pick(2);
    if (sample.protocol == "tag")
        return {commentPacket("KNX bus connected"), direction};
    if (sample.protocol == "KNXnet/IP")
        return {knxNetIpPacket(sample.bytes), direction};
    return {knxPacket(sample.bytes), direction};
}

}  // namespace talvo::test::busmon
