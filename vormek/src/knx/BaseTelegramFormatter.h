// The base of every telegram formatter: a message code in front and an optional payload behind.
// The code is the first child; the payload is built here but only a telegram type that carries one
// appends it, as its last child (knx/GenericTelegram.h).
#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/GreedyFormatter.h"

#include <vector>

namespace vormek::knx {

class BaseTelegramFormatter : public Formatter
{
public:
    BaseTelegramFormatter() { addFormatter(&_messageCode); }

    unsigned char getMessageCode() const { return _messageCode.getValue(); }
    void setMessageCode(unsigned char code) { _messageCode.setValue(code); }

    const std::vector<unsigned char>& getPayload() const { return _payload.getData(); }
    void setPayload(const std::vector<unsigned char>& bytes) { _payload.setData(bytes); }

protected:
    GreedyFormatter& payloadFormatter() { return _payload; }

private:
    ByteFormatter _messageCode;
    GreedyFormatter _payload;
};

}  // namespace vormek::knx
