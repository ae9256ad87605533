// The cEMI transport-layer data message (T_Data_Connected.req 0x41, T_Data_Individual.req 0x4A,
// T_Data_Connected.ind 0x89, T_Data_Individual.ind 0x94), for display and filtering:
//
//   0 message code   1 additional information length L   2 additional information (L)
//   2 + L six bytes not read here   8 + L NPDU length octet   9 + L TPCI, APCI and data, to the end
//
// The cEMI dispatch (CemiDispatch.h) tests and describes these messages with it. The TPCI octet is
// not decoded bit by bit: "tpdu.data_control_flag" is always 0 and "tpdu.numbered" follows from the
// message code (1 for the connected messages); the APDU comes from the APDU frame factory. Describing
// re-points the NPDU sub-frame, so one Transport is used by one thread at a time.
#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/knx/NPDU.h"

namespace vormek::frame::knx {

class Transport : public AbstractProtocolFrame {
public:
    // Over a message of any length; isValid tells whether it is one.
    Transport(const unsigned char* data, std::size_t length, bool view);
    ~Transport() override;

    // At least 10 bytes and one of the four message codes.
    bool isValid() const override;
    // At least 2 bytes from offset 9 + L on; false, never an exception, otherwise.
    bool hasApdu() const;

    // "frame.name", "frame.protocol", "message_code", "additional_info_length", "additional_info.*",
    // "tpdu.data_control_flag", "tpdu.numbered", "npdu.*", "apdu.*", "frame.data", "frame.size".
    // OutOfBoundsException (0x7001) for a message of fewer than 2 bytes; a later part that cannot
    // be read is left out. The target's attribute map becomes that of the additional information.
    void toProperties(utility::PropertyCollection& target) const override;

private:
    mutable NPDU npdu_;
};

}  // namespace vormek::frame::knx
