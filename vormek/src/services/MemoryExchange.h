// What the memory read and write services share: the limits of one request (address
// range, bytes per APDU), the exchange of a request for the A_Memory_Response that answers it,
// and the checks of that answer against the request. MemoryRead and MemoryWrite are thin
// services over these; MemoryWrite reads its bytes back through a MemoryRead child.
#pragma once

#include "services/ServiceOutput.h"

#include <string>
#include <vector>

namespace vormek::knx::cemi {
class Frame;
}

namespace vormek::services {

class DeviceService;
enum class RequestEffect;

namespace memory {

// The results both services keep: the byte count and the bytes of the answer.
class Output : public services::ServiceOutput
{
public:
    using services::ServiceOutput::ServiceOutput;

    unsigned char getNumber() const;
    std::vector<unsigned char> getData() const;
};

// Writes the outputs with their defaults (address and count 0, no data).
void writeOutputDefaults(DeviceService& service);

// "input.Address"; InvalidInputParameterException (0x2005) "<serviceName>: input.Address is too
// large (address=<a>, max=65535)" beyond the 16-bit memory space.
unsigned short checkAddress(const DeviceService& service, const std::string& serviceName);

// How many bytes one request may move: the usable APDU length less the APCI byte and the 16-bit
// address, at most 63 (the count has six bits).
unsigned int maxBlockLength(const DeviceService& service);

// Sends the prepared request and waits for the first valid A_Memory_Response from the target;
// stores its address, count and bytes in the outputs. The effect is the request's (Transaction.h).
void exchange(DeviceService& service, knx::cemi::Frame& request, RequestEffect effect);

// The checks every answer passes, on the stored outputs: count 0 is the device's refusal
// (NegativeResponseException 0x200E " (e.g. Memory access denied)"), another address a wrong
// answer (DeviceErrorException 0x2006 "Address mismatch").
void checkAccepted(const DeviceService& service, unsigned short requestedAddress);

// An answer must carry exactly as many bytes as its count says: DeviceErrorException (0x2006)
// "Data length mismatch, get: <bytes carried> expected: <count>" otherwise.
void checkDataLength(const DeviceService& service);

}  // namespace memory

}  // namespace vormek::services
