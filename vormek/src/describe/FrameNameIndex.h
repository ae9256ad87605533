// The frame-name registries of the telegram description: one fixed map per frame family from a
// frame name (the text a frame's description writes under "frame.name") to its number in the
// family's list, by which the field schemas (FieldSchema.h) pick a frame's schema. Each registry
// is built on the first call of its getter and then kept, unchanged and never freed, for the life
// of the process, so that threads still describing telegrams at exit read it safely. Reads take no
// lock; any thread may call the getters and indexOf.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vormek::frame {

class FrameNameIndex {
public:
    // Numbers the names 1, 2, ... in the order given.
    explicit FrameNameIndex(const std::vector<std::string>& names);

    // The name's number (exact, case-sensitive comparison), 0 when the registry lacks it.
    int indexOf(const std::string& name) const;
    std::size_t size() const { return indexes_.size(); }

private:
    std::map<std::string, int> indexes_;
};

namespace knx {
// 121 names: application services, cEMI local management messages and the parts of a telegram.
const FrameNameIndex* getFrameNameIndex();
}
namespace kivo {
// 8 names: object-server frames, plain and in TCP framing, their items and the configuration flags.
const FrameNameIndex* getFrameNameIndex();
}
namespace kivosecurity {
// 2 names: the host-security wrapper and failure frames.
const FrameNameIndex* getFrameNameIndex();
}
namespace ip {
// 12 names: the KNXnet/IP structures.
const FrameNameIndex* getFrameNameIndex();
}
namespace stack_rpc {
// 13 names: the RPC packet and the bodies of its services.
const FrameNameIndex* getFrameNameIndex();
}
namespace usb {
// 3 names: the USB HID report frames.
const FrameNameIndex* getFrameNameIndex();
}
namespace ft12 {
// 3 names: the FT1.2 frame kinds.
const FrameNameIndex* getFrameNameIndex();
}

}  // namespace vormek::frame
