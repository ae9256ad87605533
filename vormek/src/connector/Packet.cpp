/*
 * Holds a frame's bytes together with metadata: a time stamp, a protocol, a connector description
 * and free properties. The metadata is guarded by a mutex of its own, and the buffer is outside
 * that lock. Each of the three named fields has a bit in _written: while the bit is set the field
 * is read. Once setMetadataProperty stores the same key as a property, the bit is cleared and the
 * property is read instead. A process-wide switch turns all metadata writing off.
 */
#include "connector/Packet.h"

#include "connector/PacketKeys.h"
#include "frame/FrameKeys.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <atomic>

namespace vormek::connector {

namespace {

// Process-wide and read by every constructor and metadata setter, so switching it off affects all
// packets made or changed afterwards.
std::atomic<bool> metadataEnabled{true};

}  // namespace

Packet::Packet() {
    initMetadata();
}

Packet::Packet(std::size_t count) : _buffer(count, 0) {
    initMetadata();
}

Packet::Packet(const std::vector<unsigned char>& bytes) : _buffer(bytes) {
    initMetadata();
}

// Only the metadata is copied under the source's lock; the buffer is copied before that lock is
// taken.
Packet::Packet(const Packet& other) : _buffer(other._buffer) {
    std::lock_guard<std::mutex> guard(other._metadataLock);
    _written = other._written;
    _timestamp = other._timestamp;
    _protocol = other._protocol;
    _connectorDescription = other._connectorDescription;
    _properties = other._properties;
}

Packet& Packet::operator=(const Packet& other) {
    if (this == &other)
        return *this;
    _buffer = other._buffer;
    // std::scoped_lock takes both mutexes without deadlock, whatever order two threads assign in.
    std::scoped_lock guard(other._metadataLock, _metadataLock);
    _written = other._written;
    _timestamp = other._timestamp;
    _protocol = other._protocol;
    _connectorDescription = other._connectorDescription;
    _properties = other._properties;
    return *this;
}

Packet::~Packet() = default;

void Packet::initMetadata() {
    // Made on one thread: nobody else sees the packet yet.
    if (!isMetadataEnabled())
        return;
    // Marking all three fields written makes the getters return these members rather than search
    // the properties.
    _timestamp = Poco::Timestamp().epochMicroseconds();
    _written = TimestampWritten | ProtocolWritten | DescriptionWritten;
}

void Packet::toProperties(utility::PropertyCollection& target) const {
    target.setProperty(frame::keys::FrameData, _buffer);
    target.setProperty(frame::keys::FrameSize, static_cast<unsigned int>(_buffer.size()));
}

std::size_t Packet::size() const {
    return _buffer.size();
}

std::size_t Packet::fromBytes(const unsigned char* data, std::size_t length) {
    _buffer.assign(data, data + length);
    return length;
}

// A 10-byte buffer with capacity 8 throws; with capacity 16 it copies 10 bytes and returns 10.
std::size_t Packet::toBytes(unsigned char* destination, std::size_t capacity) const {
    if (capacity < _buffer.size())
        throw Poco::Exception("Invalid Buffer");
    std::copy(_buffer.begin(), _buffer.end(), destination);
    return _buffer.size();
}

std::vector<unsigned char>& Packet::getBuffer() {
    return _buffer;
}

const std::vector<unsigned char>& Packet::getBuffer() const {
    return _buffer;
}

void Packet::setBuffer(const std::vector<unsigned char>& bytes) {
    _buffer = bytes;
}

utility::PropertyCollection Packet::toPropertyCollection() const {
    utility::PropertyCollection description;
    {
        std::lock_guard<std::mutex> guard(_metadataLock);
        description = _properties;
        // Written fields overlay any property stored under the same key.
        if (_written & TimestampWritten)
            description.setProperty(keys::FrameTimestamp, Poco::Dynamic::Var(Poco::Timestamp(_timestamp)));
        if (_written & ProtocolWritten)
            description.setProperty(frame::keys::FrameProtocol, Poco::Dynamic::Var(_protocol));
        if (_written & DescriptionWritten)
            description.setProperty(keys::FrameConnectorDescription, Poco::Dynamic::Var(_connectorDescription));
    }
    // Added after the lock is released: frame data and size come from the buffer, which the lock
    // does not guard.
    toProperties(description);
    return description;
}

std::string Packet::getProtocol() const {
    std::lock_guard<std::mutex> guard(_metadataLock);
    return writtenText(ProtocolWritten, _protocol, frame::keys::FrameProtocol);
}

std::string Packet::getConnectorDescription() const {
    std::lock_guard<std::mutex> guard(_metadataLock);
    return writtenText(DescriptionWritten, _connectorDescription, keys::FrameConnectorDescription);
}

Poco::Timestamp Packet::getTimestamp() const {
    std::lock_guard<std::mutex> guard(_metadataLock);
    if (_written & TimestampWritten)
        return Poco::Timestamp(_timestamp);
    // A cleared bit means the time stamp was set as a property; extract throws when that value is
    // missing or not a Poco::Timestamp.
    const Poco::Dynamic::Var value = _properties.getProperty(keys::FrameTimestamp);
    return value.extract<Poco::Timestamp>();
}

// Called with _metadataLock held by its callers.
std::string Packet::writtenText(Written flag, const std::string& value, const std::string& key) const {
    if (_written & flag)
        return value;
    return _properties.getStringProperty(key);
}

void Packet::setProtocol(const std::string& protocol) {
    if (!isMetadataEnabled())
        return;
    std::lock_guard<std::mutex> guard(_metadataLock);
    _protocol = protocol;
    _written |= ProtocolWritten;
}

void Packet::setConnectorDescription(const std::string& description) {
    if (!isMetadataEnabled())
        return;
    std::lock_guard<std::mutex> guard(_metadataLock);
    _connectorDescription = description;
    _written |= DescriptionWritten;
}

void Packet::updateTimestamp() {
    if (!isMetadataEnabled())
        return;
    const Poco::Timestamp::TimeVal now = Poco::Timestamp().epochMicroseconds();
    std::lock_guard<std::mutex> guard(_metadataLock);
    _timestamp = now;
    _written |= TimestampWritten;
}

void Packet::setMetadataProperty(const std::string& key, Poco::Dynamic::Var value) {
    if (!isMetadataEnabled())
        return;
    std::lock_guard<std::mutex> guard(_metadataLock);
    // Naming one of the three keys clears its bit, so the property wins until the matching setter
    // writes the field again. For example, after FrameProtocol is stored here, getProtocol returns
    // that string property.
    if (key == keys::FrameTimestamp)
        _written &= static_cast<unsigned char>(~TimestampWritten);
    else if (key == frame::keys::FrameProtocol)
        _written &= static_cast<unsigned char>(~ProtocolWritten);
    else if (key == keys::FrameConnectorDescription)
        _written &= static_cast<unsigned char>(~DescriptionWritten);
    _properties.setProperty(key, std::move(value));
}

void Packet::setMetadataEnabled(bool enabled) {
    metadataEnabled = enabled;
}

bool Packet::isMetadataEnabled() {
    return metadataEnabled;
}

void throwException(const std::string& text) {
    throw Poco::Exception(text);
}

}  // namespace vormek::connector
