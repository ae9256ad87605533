// Packet: the unit every connector sends and receives.
//
// A packet is a byte sequence plus its metadata ("frame.timestamp", "frame.protocol",
// "frame.connector_description", and further values such as the port holder's "port.id").
// Packets travel between layers and threads as PacketPtr; a packet signal pairs one with its
// direction (0 received, 1 sent). The ports derive their own packet kinds from it; connectors stamp
// the metadata when they report a packet, and the bus monitor and telegram views take a packet's
// description with toPropertyCollection. Every packet is made and stamped several times on its
// way, and most are never described: the three metadata values of every packet are kept as plain
// values under a lock of their own and become properties only in a description; the further ones
// lie in a property collection. Any thread may read and write a packet's metadata.
#pragma once

#include "utility/PropertyCollection.h"

#include <Poco/Timestamp.h>

#include <cstddef>
#include <memory>
#include <mutex>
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
    // Copies bytes and metadata (under the other's metadata lock).
    Packet(const Packet& other);
    Packet& operator=(const Packet& other);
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
    // Any further metadata value (the port holder's "port.id"); a value of one of the three keys
    // above replaces what its writer wrote, whatever its type.
    void setMetadataProperty(const std::string& key, Poco::Dynamic::Var value);

    // The process-wide metadata switch, on at program start.
    static void setMetadataEnabled(bool enabled);
    static bool isMetadataEnabled();

protected:
    std::vector<unsigned char> _buffer;

private:
    // The three metadata values every packet has; a flag tells which of them were written.
    enum Written : unsigned char {
        TimestampWritten = 1,
        ProtocolWritten = 2,
        DescriptionWritten = 4,
    };

    void initMetadata();
    // Under the metadata lock: the value of a written flag, or else the further value of the key
    // (Poco::NotFoundException when there is none).
    std::string writtenText(Written flag, const std::string& value, const std::string& key) const;

    mutable std::mutex _metadataLock;
    unsigned char _written = 0;
    Poco::Timestamp::TimeVal _timestamp = 0;
    std::string _protocol;
    std::string _connectorDescription;
    utility::PropertyCollection _properties;
};

using PacketPtr = Packet::Ptr;

// Throws Poco::Exception with the text and code 0; the ports' packet converters use it with
// "Packet conversion failed" when a packet of the wrong kind reaches them.
[[noreturn]] void throwException(const std::string& text);

}  // namespace vormek::connector
