// MemoryWrite: writes up to 63 bytes into a KNX device's memory (A_Memory_Write) and by default
// proves the write: it reads the range back through a MemoryRead child and compares, or, for a
// device that answers a write with A_Memory_Response (its verify mode), checks that answer. It runs
// as a child of another service, on the parent's service port with the parent's inputs. The
// exchange and the answer checks are shared with MemoryRead (services/MemoryExchange.h).
#pragma once

#include "services/DeviceService.h"
#include "services/MemoryExchange.h"

#include <memory>
#include <vector>

namespace vormek::services {

class MemoryWrite : public DeviceService
{
public:
    using Ptr = std::shared_ptr<MemoryWrite>;

    // The verifying answer of the last run: its count and bytes.
    using ServiceOutput = memory::Output;

    // A child of another service: the same port, and the parent's inputs over the defaults.
    explicit MemoryWrite(const Service& parent);

    // Stores the target, the address, the bytes and the two verify switches and runs the service;
    // "input.VerifyPrincipleWritting" keeps its value. The result is that of the run.
    // InvalidInputParameterException (0x2005) for an address beyond 0xFFFF or no bytes or more
    // than one APDU carries; NegativeResponseException (0x200E) when the device refuses;
    // DeviceErrorException (0x2006) when the verifying answer differs; the read-back's and the
    // transaction's exceptions, a cancel once the write went to the port as
    // CancelledAfterWriteException (0x2003), a write (or its read-back) that went out and learned
    // nothing (no answer, no acknowledgement, the connection ended) as WriteOutcomeUnknownException
    // (0x2011). A write outside verify mode that was confirmed negatively (on a connection: no
    // repetition acknowledged either) may have reached the device all the same: a read-back that
    // compares the bytes decides (the same bytes: done; others: DeviceErrorException), without one
    // it ends WriteOutcomeUnknownException.
    bool call(unsigned short individualAddress, unsigned int address, const std::vector<unsigned char>& data,
              bool deviceSupportsVerifyMode, bool verifyResponseData);

    // "input.SecretData": the bytes written are a secret (a key, an FDSK), so a failed verify names
    // only the byte counts. Kept over later calls, like the other inputs.
    void setSecretData(bool secret);

    ServiceOutput output() const { return ServiceOutput(*this); }

    void check() override;
    bool execute() override;

private:
    // Reads the written range back with a MemoryRead child and takes over its outputs, also when
    // the child fails (so the caller sees what the device answered); a cancel of the read-back is
    // CancelledAfterWriteException, a read-back that learns nothing (also one whose own request was
    // confirmed negatively) WriteOutcomeUnknownException.
    void readBack(unsigned short address, unsigned char number);
};

}  // namespace vormek::services
