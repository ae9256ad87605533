/*
 * Decodes the four KNXnet/IP Secure bodies for display. Each constructor rejects bytes below its
 * class's minimum, each init clears one or two fields after the base init, and each toProperties
 * names fields at fixed offsets. Only the wrapper depends on its size: its encapsulated frame and
 * trailing code are placed from the end.
 */
#include "frame/knxnetip/SecureBodies.h"

#include "frame/knxnetip/Constants.h"
#include "utility/PropertyCollection.h"

namespace vormek::frame::knxnetip {

namespace {
// The authentication codes of the wrapper, authenticate and timer bodies are all 16 bytes long.
constexpr std::size_t MacSize = 16;
constexpr std::size_t SerialNumberSize = 6;
}  // namespace

SecureWrapperBody::SecureWrapperBody(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    // 32 bytes hold the 16-byte wrapper header and the 16-byte code; below that, size minus 32 in
    // toProperties would wrap.
    requireSize(MinimumSize);
}

void SecureWrapperBody::init() {
    AbstractProtocolFrame::init();
    setUInt16(0, 0);
    setUInt16(14, 0);
}

void SecureWrapperBody::toProperties(utility::PropertyCollection& properties) const {
    AbstractProtocolFrame::toProperties(properties);
    describeName(properties, ProtocolName, "SecureWrapperBody");
    describeField(properties, "secure_session_identifier", [this] { return getUInt16(0); });
    // Sequence information fills bytes 2 to 7 as one 48-bit number, between the session id and the
    // serial number.
    describeField(properties, "sequence_information", [this] { return getUInt48(2); });
    describeField(properties, "serial_number", [this] { return getBytes(8, SerialNumberSize); });
    describeField(properties, "message_tag", [this] { return getUInt16(14); });
    // From 16 up to the code: in a 40-byte wrapper, size minus 32 gives 8 bytes at 16 to 23, and
    // the code fills 24 to 39.
    describeField(properties, "encapsulated_frame", [this] { return getBytes(16, getSize() - MinimumSize); });
    describeField(properties, "message_authentication_code",
                  [this] { return getBytes(getSize() - MacSize, MacSize); });
}

SessionAuthenticateBody::SessionAuthenticateBody(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    requireSize(MinimumSize);
}

void SessionAuthenticateBody::init() {
    AbstractProtocolFrame::init();
    // Byte 0 is reserved and is left as the base init leaves it.
    setByte(1, 0);
}

void SessionAuthenticateBody::toProperties(utility::PropertyCollection& properties) const {
    AbstractProtocolFrame::toProperties(properties);
    describeName(properties, ProtocolName, "SessionAuthenticateBody");
    describeField(properties, "user_id", [this] { return getByte(1); });
    describeField(properties, "message_authentication_code", [this] { return getBytes(2, MacSize); });
}

SessionStatusBody::SessionStatusBody(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    requireSize(MinimumSize);
}

void SessionStatusBody::init() {
    AbstractProtocolFrame::init();
    setByte(0, 0);
}

void SessionStatusBody::toProperties(utility::PropertyCollection& properties) const {
    AbstractProtocolFrame::toProperties(properties);
    describeName(properties, ProtocolName, "SessionStatusBody");
    describeField(properties, "status", [this] { return getByte(0); });
}

TimerNotifyBody::TimerNotifyBody(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    requireSize(MinimumSize);
}

void TimerNotifyBody::init() {
    AbstractProtocolFrame::init();
    // The tag lies at 12-13, after the 6-byte timer value and the 6-byte serial number.
    setUInt16(12, 0);
}

void TimerNotifyBody::toProperties(utility::PropertyCollection& properties) const {
    AbstractProtocolFrame::toProperties(properties);
    describeName(properties, ProtocolName, "TimerNotifyBody");
    describeField(properties, "timer_value", [this] { return getUInt48(0); });
    describeField(properties, "serial_number", [this] { return getBytes(6, SerialNumberSize); });
    describeField(properties, "message_tag", [this] { return getUInt16(12); });
    describeField(properties, "message_authentication_code", [this] { return getBytes(14, MacSize); });
}

}  // namespace vormek::frame::knxnetip
