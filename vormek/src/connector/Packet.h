// Packet: the unit every connector sends and receives.
//
// A packet is a byte sequence plus a small property collection of metadata ("frame.timestamp",
// "frame.protocol", "frame.connector_description"). Packets travel between layers and threads as
// PacketPtr; a packet signal pairs one with its direction (0 received, 1 sent). The ports derive
// their own packet kinds from it; connectors stamp the metadata when they report a packet, and the
// bus monitor and telegram views take a packet's description with toPropertyCollection.
#pragma once

#include "utility/PropertyCollection.h"

#include <Poco/Timestamp.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vormek::connector {

class Packet {
public:
    using Ptr = std::shared_ptr<Packet>;

    // Directions a packet signal pairs with a packet.
    static constexpr int Received = 0;
    static constexpr int Sent = 1;

    // Each constructor writes the metadata keys while metadata is enabled.
    Packet();
    explicit Packet(std::size_t count);  // count bytes of value 0
    explicit Packet(const std::vector<unsigned char>& bytes);
    virtual ~Packet();

    // Writes "frame.data" and "frame.size"; the packet's own metadata is not written.
    virtual void toProperties(utility::PropertyCollection& target) const;
    virtual std::size_t size() const;
    // Replaces the bytes with length bytes from data; returns length.
    virtual std::size_t fromBytes(const unsigned char* data, std::size_t length);
    // Copies every byte to destination; throws Poco::Exception "Invalid Buffer" (code 0) and writes
    // nothing when capacity is smaller than the packet.
    virtual std::size_t toBytes(unsigned char* destination, std::size_t capacity) const;

    std::vector<unsigned char>& getBuffer();
    const std::vector<unsigned char>& getBuffer() const;
    void setBuffer(const std::vector<unsigned char>& bytes);

    // A copy of the metadata into which toProperties has written.
    utility::PropertyCollection toPropertyCollection() const;

    // Metadata readers: Poco::NotFoundException when the packet was made with metadata off,
    // Poco::BadCastException when the value has another type.
    std::string getProtocol() const;
    std::string getConnectorDescription() const;
    Poco::Timestamp getTimestamp() const;

    // Metadata writers: do nothing while metadata is off.
    void setProtocol(const std::string& protocol);
    void setConnectorDescription(const std::string& description);
    void updateTimestamp();
    // Any further metadata value (the port holder's "port.id").
    void setMetadataProperty(const std::string& key, Poco::Dynamic::Var value);

    // The process-wide metadata switch, on at program start.
    static void setMetadataEnabled(bool enabled);
    static bool isMetadataEnabled();

protected:
    std::vector<unsigned char> _buffer;
    utility::PropertyCollection _properties;

private:
    void initMetadata();
    void setMetadata(const std::string& key, Poco::Dynamic::Var value);
};

using PacketPtr = Packet::Ptr;

// Throws Poco::Exception with the text and code 0; the ports' packet converters use it with
// "Packet conversion failed" when a packet of the wrong kind reaches them.
[[noreturn]] void throwException(const std::string& text);

}  // namespace vormek::connector
