// The base of every frame class: a Buffer with a validity test, a set-defaults operation that
// writes the structure's constant bytes, and a description of itself into a PropertyCollection.
// Frame classes read and write their multi-byte fields big-endian through the helpers below and
// describe each field in its own guard, so one short field shows as "---" and the rest still show.
#pragma once

#include "frame/Buffer.h"

#include <Poco/Dynamic/Var.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vormek::frame {

class AbstractProtocolFrame : public Buffer {
public:
    using Ptr = std::shared_ptr<AbstractProtocolFrame>;

    // The text a field gets in a description when it cannot be read.
    static const std::string UnreadableField;

    AbstractProtocolFrame() = default;
    AbstractProtocolFrame(unsigned char* data, std::size_t length, bool view);
    explicit AbstractProtocolFrame(const std::vector<unsigned char>& bytes);
    explicit AbstractProtocolFrame(std::size_t size);
    AbstractProtocolFrame(std::size_t size, std::size_t capacity);
    // As the buffer's copy constructor: a copy of an owning buffer, the same view of a view.
    explicit AbstractProtocolFrame(const Buffer& other);
    AbstractProtocolFrame(const AbstractProtocolFrame& other) = default;
    AbstractProtocolFrame& operator=(const AbstractProtocolFrame& other) = default;
    ~AbstractProtocolFrame() override = default;

    // The buffer's description unless a frame class writes its own.
    void toProperties(utility::PropertyCollection& properties) const override;
    // Tests the constants and lengths of the structure; true unless a frame class says otherwise.
    virtual bool isValid() const;
    // Writes the constant bytes of the structure; nothing unless a frame class says otherwise.
    virtual void init();

    // Big-endian multi-byte fields, composed from single range-checked byte accesses.
    unsigned short getUInt16(std::size_t offset) const;
    void setUInt16(std::size_t offset, unsigned short value);
    unsigned int getUInt32(std::size_t offset) const;
    void setUInt32(std::size_t offset, unsigned int value);
    // Six-byte numbers (sequence information, timer values), most significant byte first.
    unsigned long long getUInt48(std::size_t offset) const;
    void setUInt48(std::size_t offset, unsigned long long value);

    // Description helpers for frame classes and describers.
    // Writes "frame.protocol" and "frame.name".
    static void describeName(utility::PropertyCollection& properties, const std::string& protocol,
                             const std::string& name);
    // Writes key = read(); when read throws, key = "---".
    static void describeField(utility::PropertyCollection& properties, std::string key,
                              const std::function<Poco::Dynamic::Var()>& read);
    // The same for a field that read finds within the first end bytes: a frame shorter than that
    // shows "---" at once, without the read that would throw.
    void describeFieldWithin(utility::PropertyCollection& properties, std::string key, std::size_t end,
                             const std::function<Poco::Dynamic::Var()>& read) const;
    // Lets describe write a sub-frame's description into a fresh collection and merges it under
    // "key."; when describe throws, key = "---".
    static void describeSubFrame(utility::PropertyCollection& properties, const std::string& key,
                                 const std::function<void(utility::PropertyCollection&)>& describe);

protected:
    // Throws BufferTooSmallException when the frame holds fewer than minimum bytes; parsing
    // constructors call it after the base is built.
    void requireSize(std::size_t minimum) const;
};

}  // namespace vormek::frame
