// The shared shape of the APDU frames: one byte-view class per KNX application-layer service, built
// by the APDU frame factory (Factory.h) over a recorded telegram's APDU and described into a
// PropertyCollection for the bus monitor. A class adds no data and no accessor of its own; it is
// fixed by its layout, a table row that holds
//
//   name      the class's unqualified name, which becomes "frame.name"
//   form      whether "apci" and init use the 4-bit or the 10-bit code (ApduBits.h)
//   apci      the service's code in that form
//   minimum   the fewest bytes the constructor accepts (BufferTooSmallException 0x7002 below)
//   fields    the keys described after "apci", in order, each read by one kind of field reader
//   defaults  the bit writes init makes after the APCI (mask cleared, then value set)
//
// A description is "frame.data", "frame.size", "frame.protocol" "knx", "frame.name", "apci", then
// the fields; each key from "apci" on is read and stored under its own guard and becomes "---" when
// either fails, and a field with named values is followed by its enumeration attributes. init
// never writes into bytes that the frame only views (OwnBytes.h).
//
// Frames share nothing: any thread may build and describe them, one frame per thread at a time.
#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/knx/KnxFrameDescription.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vormek::frame::knx {

enum class ApciForm { FourBit, TenBit };

struct ApduField {
    enum class Kind {
        Bits,    // (byte AND mask) shifted right by shift, as an unsigned 8-bit number
        Number,  // width bytes high byte first, the first AND mask: 2 bytes unsigned 16-bit, 3 or 4 unsigned 32-bit
        Bytes,   // width bytes as a byte vector
        Tail,    // the bytes from offset to the end as a byte vector, empty when the APDU ends there
    };
    std::string key;
    Kind kind;
    std::size_t offset;
    std::size_t width;
    unsigned char mask;
    unsigned char shift;
    // Named values attached after the field, or none.
    const std::vector<EnumerationEntry>* names;
};

// One helper per field kind, for the layout tables.
ApduField byteField(const std::string& key, std::size_t offset);
ApduField bitsField(const std::string& key, std::size_t offset, unsigned char mask, unsigned char shift);
ApduField numberField(const std::string& key, std::size_t offset, std::size_t width, unsigned char firstByteMask = 0xFF);
ApduField bytesField(const std::string& key, std::size_t offset, std::size_t width);
ApduField tailField(const std::string& key, std::size_t offset);
ApduField withNames(ApduField field, const std::vector<EnumerationEntry>& names);
// The fields of a read followed by the field that its response or write adds.
std::vector<ApduField> followedBy(std::vector<ApduField> fields, const ApduField& last);

struct BitWrite {
    std::size_t offset;
    unsigned char mask;
    unsigned char value;
};

struct ApduLayout {
    std::string name;
    ApciForm form;
    unsigned short apci;
    std::size_t minimum;
    std::vector<ApduField> fields;
    std::vector<BitWrite> defaults;
};

class ApduFrame : public AbstractProtocolFrame {
public:
    // Takes an own copy of viewed bytes; the classes then write their APCI and defaults.
    void init() override;

protected:
    // Over caller bytes: a view, or an owning copy when view is false. BufferTooSmallException
    // (0x7002) below minimum.
    ApduFrame(const unsigned char* data, std::size_t length, bool view, std::size_t minimum);

    void writeLayout(const ApduLayout& layout);
    void describe(utility::PropertyCollection& target, const ApduLayout& layout) const;
};

// Derived names its layout with a static layout() function.
template <typename Derived>
class ApduFrameOf : public ApduFrame {
public:
    ApduFrameOf(const unsigned char* data, std::size_t length, bool view)
        : ApduFrame(data, length, view, Derived::layout().minimum) {}

    void init() override {
        ApduFrame::init();
        writeLayout(Derived::layout());
    }

    void toProperties(utility::PropertyCollection& target) const override { describe(target, Derived::layout()); }
};

// Declares an APDU frame class fixed by its layout.
#define VORMEK_APDU_FRAME(Name)                    \
    class Name final : public ApduFrameOf<Name> { \
    public:                                        \
        using ApduFrameOf::ApduFrameOf;            \
        static const ApduLayout& layout();         \
    };

// Defines the layout of a class declared with VORMEK_APDU_FRAME; the class name is "frame.name".
#define VORMEK_APDU_LAYOUT(Name, ...)                          \
    const ApduLayout& Name::layout() {                         \
        static const ApduLayout nameLayout{#Name, __VA_ARGS__}; \
        return nameLayout;                                     \
    }

}  // namespace vormek::frame::knx
