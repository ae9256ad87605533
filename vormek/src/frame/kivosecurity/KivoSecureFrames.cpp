/*
 * Gives the two host-security frames of the Kivo protocol fixed-offset views. Each constructor
 * enforces its minimum size, init writes the main service (plus a default code for the failure
 * frame), and toProperties describes the fields for display. The wrapper's fields are placed from
 * both ends: the counter and the protected frame from the front, the authentication code from the
 * back.
 */
#include "frame/kivosecurity/KivoSecureFrames.h"

#include "frame/OwnBytes.h"

namespace vormek::frame::kivosecurity {

namespace {

const std::string Protocol = "kivosecurity";

constexpr std::size_t MainServiceOffset = 0;
constexpr std::size_t CounterOffset = 1;
constexpr std::size_t CounterSize = 6;
constexpr std::size_t EncapsulatedOffset = 7;
// 1 main service byte, 6 counter bytes and 4 code bytes make the wrapper's minimum of 11, which
// leaves zero encapsulated bytes.
constexpr std::size_t CodeSize = 4;
constexpr std::size_t FailureCodeOffset = 1;

constexpr unsigned char WrapperService = 0xC0;
constexpr unsigned char FailureService = 0xC1;
constexpr unsigned char DefaultFailureCode = 0xCE;

}  // namespace

KivoSecureWrapper::KivoSecureWrapper(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    requireSize(minimumSize);
}

void KivoSecureWrapper::init() {
    ownBytesBeforeWriting(*this);
    setByte(MainServiceOffset, WrapperService);
}

void KivoSecureWrapper::toProperties(utility::PropertyCollection& target) const {
    Buffer::toProperties(target);
    describeName(target, Protocol, "KivoSecureWrapper");
    describeField(target, "main_service", [this] { return getByte(MainServiceOffset); });
    describeField(target, "sequence_counter", [this] { return getBytes(CounterOffset, CounterSize); });
    describeField(target, "encapsulated_data",
                  [this] { return getBytes(EncapsulatedOffset, getSize() - minimumSize); });
    describeField(target, "message_authentication_code",
                  [this] { return getBytes(getSize() - CodeSize, CodeSize); });
}

KivoSecureFailure::KivoSecureFailure(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    requireSize(minimumSize);
}

void KivoSecureFailure::init() {
    ownBytesBeforeWriting(*this);
    setByte(MainServiceOffset, FailureService);
    setByte(FailureCodeOffset, DefaultFailureCode);
}

void KivoSecureFailure::toProperties(utility::PropertyCollection& target) const {
    Buffer::toProperties(target);
    describeName(target, Protocol, "KivoSecureFailure");
    describeField(target, "main_service", [this] { return getByte(MainServiceOffset); });
    describeField(target, "failure_code", [this] { return getByte(FailureCodeOffset); });
}

}  // namespace vormek::frame::kivosecurity
