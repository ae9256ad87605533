// An application service telegram: a cEMI L_Data request or response base with its APCI fixed and
// its payload formatter appended. Construction applies the defaults a new telegram of the service
// carries (destination type and broadcast bit from the APCI); isValid accepts a decoded telegram
// only with the base's message code and this APCI. The named scaffolds are in
// knx/ApplicationScaffolds.h.
#pragma once

#include "knx/Apci.h"
#include "knx/cemi/Frame.h"

namespace vormek::knx {

template <typename T, unsigned short A, typename P>
class ApplicationTelegramScaffold : public T
{
public:
    static constexpr unsigned short Apci = A;
    using PayloadFormatter = P;

    ApplicationTelegramScaffold()
    {
        this->addFormatter(&_payload);
        applyServiceDefaults();
    }

    bool isValid() const override
    {
        return this->getMessageCode() == T::MessageCode && Formatter::isValid() && this->getApci() == A;
    }

    void setDefaults() override { applyServiceDefaults(); }

    void beforeWrite() override
    {
        this->setApci(A);
        cemi::Frame::beforeWrite();
    }

    P& getPayloadFormatter() { return _payload; }
    const P& getPayloadFormatter() const { return _payload; }

private:
    void applyServiceDefaults()
    {
        cemi::Frame::setDefaults();
        this->setApci(A);
        this->setDestinationAddressType(isGroupAddressedApci(A));
        this->setBroadcast(getBroadcastFlag(A));
    }

    P _payload;
};

}  // namespace vormek::knx
