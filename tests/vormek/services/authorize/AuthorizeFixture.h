// The module of the access-level and descriptor service tests: the shared module fixture with
// access keys and a mask version, and the helpers those tests share.
#pragma once

#include "support/device/ModuleServiceTest.h"

#include <functional>
#include <vector>

namespace talvo::test::authorize {


inline constexpr unsigned short NoDevice = 0x1109;
inline constexpr unsigned short MaskVersion = 0x07B0;

// The module's keys: level 1 and level 3.
inline constexpr unsigned int Level1Key = 0x11223344;
inline constexpr unsigned int Level3Key = 0xAABBCCDD;
inline constexpr unsigned char FreeLevel = 15;

class AuthorizeServicesTest : public ModuleServiceTest
{
protected:
    AuthorizeServicesTest()
    {
        module.setMaskVersion(MaskVersion);
        module.setKey(1, Level1Key);
        module.setKey(3, Level3Key);
    }

    // Lets the rewrite change the transport PDU (TPCI byte on) of every answer of the service
    // (APCI, masked as for requests()).
    void rewriteAnswers(unsigned short apci, const std::function<void(Bytes& tpdu)>& rewrite,
                        unsigned short mask = 0x3FF)
    {
        tamper([apci, mask, rewrite](CemiLData& telegram) {
            if ((tpdu::apciOf(telegram.tpdu) & mask) == apci)
                rewrite(telegram.tpdu);
        });
    }

    // Whether the module saw a transport connection being opened.
    bool sawConnect() const
    {
        for (const JournalEntry& entry : module.getJournal()) {
            const auto frame = CemiLData::parse(entry.bytes);
            if (entry.received && frame && frame->tpdu.size() == 1 && frame->tpdu[0] == tpdu::Connect)
                return true;
        }
        return false;
    }
};

// The same fixture run connectionless (false) and connection-oriented (true).
class AuthorizeServicesModeTest : public AuthorizeServicesTest, public ::testing::WithParamInterface<bool>
{
};

}  // namespace talvo::test::authorize
