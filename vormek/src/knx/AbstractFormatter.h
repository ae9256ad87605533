// The formatter interface. A telegram is composed of formatters, each knowing one field of the
// wire format: its size, its validity, its defaults and how to read it from and write it to a
// byte view (knx/Buffer.h). Composites (knx/Formatter.h) walk their children in wire order; the
// non-virtual decode/encode entry points run the hooks and the walk for a whole telegram.
#pragma once

#include "knx/Buffer.h"

#include <vector>

namespace vormek::knx {

class AbstractFormatter
{
public:
    virtual ~AbstractFormatter() = default;

    // Bytes the field occupies when written.
    virtual int size() const = 0;
    // Whether the current values form an acceptable field.
    virtual bool isValid() const = 0;
    // Puts the values a newly built telegram must carry.
    virtual void setDefaults() {}

    virtual void beforeRead() {}
    virtual void afterRead() {}
    virtual void beforeWrite() {}
    virtual void afterWrite() {}

    // Takes the field's values from the start of the view; returns the bytes consumed.
    virtual int read(const Buffer& view) = 0;
    // Puts the field's bytes at the start of the view; returns the bytes written.
    virtual int write(const Buffer& view) = 0;

    // Reads a whole telegram: beforeRead, read, afterRead over a view of the bytes.
    int decode(const std::vector<unsigned char>& bytes);
    int decodeBuffer(const Buffer& view);

    // Writes a whole telegram: sizes the vector to size() (new bytes 0, surplus dropped), then
    // beforeWrite, write, afterWrite over a view of it.
    int encode(std::vector<unsigned char>& bytes);
    int encodeBuffer(const Buffer& view);

protected:
    AbstractFormatter() = default;
    AbstractFormatter(const AbstractFormatter&) = default;
    AbstractFormatter& operator=(const AbstractFormatter&) = default;
};

}  // namespace vormek::knx
