// The bodies of the KNXnet/IP Secure services, decoded for display only: the secure wrapper,
// session authenticate, session status and timer notify. Nothing is verified or decrypted; the
// encapsulated frame and the authentication codes are shown as the bytes they are.
#pragma once

#include "frame/AbstractProtocolFrame.h"

namespace vormek::frame::knxnetip {

// SECURE_WRAPPER: session id, sequence information, serial number, message tag, the encapsulated
// frame and the 16-byte message authentication code at the end. At least 32 bytes.
class SecureWrapperBody : public AbstractProtocolFrame {
public:
    static constexpr std::size_t MinimumSize = 32;
    SecureWrapperBody(unsigned char* data, std::size_t length, bool view);
    void toProperties(utility::PropertyCollection& properties) const override;
    // Zeroes the session identifier and the message tag.
    void init() override;
};

// SESSION_AUTHENTICATE: reserved byte, user id, message authentication code. At least 18 bytes.
class SessionAuthenticateBody : public AbstractProtocolFrame {
public:
    static constexpr std::size_t MinimumSize = 18;
    SessionAuthenticateBody(unsigned char* data, std::size_t length, bool view);
    void toProperties(utility::PropertyCollection& properties) const override;
    // Zeroes the user id.
    void init() override;
};

// SESSION_STATUS: status code, reserved byte. At least 2 bytes.
class SessionStatusBody : public AbstractProtocolFrame {
public:
    static constexpr std::size_t MinimumSize = 2;
    SessionStatusBody(unsigned char* data, std::size_t length, bool view);
    void toProperties(utility::PropertyCollection& properties) const override;
    // Zeroes the status.
    void init() override;
};

// TIMER_NOTIFY: timer value, serial number, message tag, message authentication code. At least
// 30 bytes.
class TimerNotifyBody : public AbstractProtocolFrame {
public:
    static constexpr std::size_t MinimumSize = 30;
    TimerNotifyBody(unsigned char* data, std::size_t length, bool view);
    void toProperties(utility::PropertyCollection& properties) const override;
    // Zeroes the message tag.
    void init() override;
};

}  // namespace vormek::frame::knxnetip
