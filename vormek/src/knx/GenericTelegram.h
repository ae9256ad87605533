// A telegram type: a frame class with its message code fixed. HasPayload appends the raw payload
// as the last child; CheckCode makes isValid also demand the fixed code. Every telegram that the
// ports, connectors, local device management and services send or await is one of these.
#pragma once

#include "knx/BaseTelegramFormatter.h"

#include <type_traits>

namespace vormek::knx {

template <typename F, unsigned char C, int HasPayload, int CheckCode>
class GenericTelegram : public F
{
    static_assert(std::is_base_of_v<BaseTelegramFormatter, F>, "a telegram is built on BaseTelegramFormatter");

public:
    static constexpr unsigned char MessageCode = C;

    GenericTelegram()
    {
        this->setMessageCode(C);
        if constexpr (HasPayload != 0)
            this->addFormatter(&this->payloadFormatter());
    }

    bool isValid() const override
    {
        if constexpr (CheckCode != 0) {
            if (this->getMessageCode() != C)
                return false;
        }
        return F::isValid();
    }
};

// A received telegram: built over the bytes of a packet and decoded at once; the caller then
// tests isValid and reads the fields.
template <typename T>
class FormatterReader : public T
{
public:
    explicit FormatterReader(const std::vector<unsigned char>& bytes) { this->decode(bytes); }
};

}  // namespace vormek::knx
