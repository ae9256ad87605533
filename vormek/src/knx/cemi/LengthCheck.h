// The length check of received cEMI bytes: whether the lengths a message states agree with the
// bytes that came. Every receive path that hands cEMI on (the KNXnet/IP connectors) and every wait
// that takes a telegram as an answer (the kernel's requests) applies it, so a telegram whose length
// byte says 0 while a whole memory answer follows is neither passed up nor taken as an answer.
// Pure functions, any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vormek::knx::cemi {

// Empty when the bytes hold a message code, additional info of the stated length and, for the
// L_Data messages (0x11, 0x29, 0x2E), exactly the NPDU that the length byte names; otherwise what
// is wrong, e.g. "cEMI length wrong: NPDU length 0, 35 bytes present".
std::string lengthError(const std::vector<unsigned char>& bytes);

// The whole length that the leading bytes of an L_Data message state for it (through its
// additional-info length and its NPDU length byte), once those bytes are there; nothing for other
// messages, whose length only their container tells, or while they are not all there.
std::optional<std::size_t> statedLDataLength(const unsigned char* bytes, std::size_t available);

inline bool hasConsistentLength(const std::vector<unsigned char>& bytes)
{
    return lengthError(bytes).empty();
}

}  // namespace vormek::knx::cemi
