// TagPacket: an empty marker packet with a comment text and a level. The port management injects
// one into a port's packet stream (through the port's notifyTx) so that the bus monitor shows a
// comment row, for example "KNX bus connected".
#pragma once

#include "connector/Packet.h"

#include <string>

namespace vormek::connector {

class TagPacket : public Packet {
public:
    TagPacket(const std::string& text, int level);
    ~TagPacket() override;

    // The packet's description, then "frame.name" "Comment", "frame.protocol" "tag",
    // "qcl.telegram" (the text) and "level" (int).
    void toProperties(utility::PropertyCollection& target) const override;

private:
    std::string _text;
    int _level;
};

}  // namespace vormek::connector
