#include "knx/cemi/LengthCheck.h"

#include <fmt/format.h>

namespace vormek::knx::cemi {

namespace {

// Message code and additional-info length.
constexpr std::size_t HeadSize = 2;
// Control fields, source and destination between the additional info and the NPDU length byte.
constexpr std::size_t AddressingSize = 6;

bool isLData(unsigned char messageCode)
{
    return messageCode == 0x11 || messageCode == 0x29 || messageCode == 0x2E;
}

}  // namespace

std::optional<std::size_t> statedLDataLength(const unsigned char* bytes, std::size_t available)
{
    if (available < HeadSize || !isLData(bytes[0]))
        return std::nullopt;
    const std::size_t lengthIndex = HeadSize + bytes[1] + AddressingSize;
    if (lengthIndex >= available)
        return std::nullopt;
    // The length byte, the TPCI and the bytes behind the TPCI that the length byte counts.
    return lengthIndex + 2 + bytes[lengthIndex];
}

std::string lengthError(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() < HeadSize)
        return fmt::format("cEMI length wrong: {} bytes, no message header", bytes.size());
    const std::size_t infoEnd = HeadSize + bytes[1];
    if (infoEnd > bytes.size())
        return fmt::format("cEMI length wrong: additional info of {} bytes, {} present", bytes[1],
                           bytes.size() - HeadSize);
    if (!isLData(bytes[0]))
        return std::string();
    const std::size_t lengthIndex = infoEnd + AddressingSize;
    // The NPDU length byte counts the bytes behind the TPCI.
    if (lengthIndex + 1 >= bytes.size())
        return fmt::format("cEMI length wrong: L_Data of {} bytes ends before its TPCI", bytes.size());
    const std::size_t present = bytes.size() - lengthIndex - 2;
    if (bytes[lengthIndex] != present)
        return fmt::format("cEMI length wrong: NPDU length {}, {} bytes present", bytes[lengthIndex], present);
    return std::string();
}

}  // namespace vormek::knx::cemi
