#include "connector/Packet.h"

#include "connector/PacketKeys.h"
#include "frame/FrameKeys.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <atomic>

namespace vormek::connector {

namespace {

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

Packet::~Packet() = default;

void Packet::initMetadata() {
    setMetadata(keys::FrameTimestamp, Poco::Timestamp());
    setMetadata(frame::keys::FrameProtocol, std::string());
    setMetadata(keys::FrameConnectorDescription, std::string());
}

void Packet::setMetadata(const std::string& key, Poco::Dynamic::Var value) {
    // Each packet is stamped several times on its way: the value moves in, no copy is made.
    if (isMetadataEnabled())
        _properties.setProperty(key, std::move(value));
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
    utility::PropertyCollection description(_properties);
    toProperties(description);
    return description;
}

std::string Packet::getProtocol() const {
    return _properties.getStringProperty(frame::keys::FrameProtocol);
}

std::string Packet::getConnectorDescription() const {
    return _properties.getStringProperty(keys::FrameConnectorDescription);
}

Poco::Timestamp Packet::getTimestamp() const {
    const Poco::Dynamic::Var value = _properties.getProperty(keys::FrameTimestamp);
    return value.extract<Poco::Timestamp>();
}

void Packet::setProtocol(const std::string& protocol) {
    setMetadata(frame::keys::FrameProtocol, protocol);
}

void Packet::setConnectorDescription(const std::string& description) {
    setMetadata(keys::FrameConnectorDescription, description);
}

void Packet::updateTimestamp() {
    setMetadata(keys::FrameTimestamp, Poco::Timestamp());
}

void Packet::setMetadataProperty(const std::string& key, Poco::Dynamic::Var value) {
    setMetadata(key, std::move(value));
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
