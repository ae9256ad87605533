// The host-security frames of the object-server protocol, for display: the secure wrapper (main
// service 0xC0: sequence counter, the protected frame, message authentication code) and the
// security failure frame (main service 0xC1: failure code). The telegram description shows frames
// of protocol "kivo.host_security" with them; they neither verify nor decrypt and hold no key.
// Plain values over bytes that the caller keeps alive; one thread at a time.
//
//   wrapper:  0 main service   1 sequence counter (6)   7 encapsulated frame (size - 11)
//             size - 4 message authentication code (4)
//   failure:  0 main service   1 failure code
#pragma once

#include "frame/AbstractProtocolFrame.h"

namespace vormek::frame::kivosecurity {

class KivoSecureWrapper : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 11;

    // BufferTooSmallException (0x7002) below 11 bytes.
    KivoSecureWrapper(unsigned char* data, std::size_t length, bool view);

    // Writes the main service 0xC0.
    void init() override;
    // "main_service", "sequence_counter", "encapsulated_data", "message_authentication_code".
    void toProperties(utility::PropertyCollection& target) const override;
};

class KivoSecureFailure : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 2;

    // BufferTooSmallException (0x7002) below 2 bytes.
    KivoSecureFailure(unsigned char* data, std::size_t length, bool view);

    // Writes C1 CE.
    void init() override;
    // "main_service", "failure_code".
    void toProperties(utility::PropertyCollection& target) const override;
};

}  // namespace vormek::frame::kivosecurity
