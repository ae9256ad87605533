// Which received RF telegrams belong to the port's own domain.
#include "access/core/details/RfDomainAddressFilter.h"

#include "support/PortProbes.h"

#include <gtest/gtest.h>

using vormek::access::KnxPacket;
using vormek::access::RfDomainAddressFilter;
using Bytes = std::vector<unsigned char>;

namespace {

// Two six-byte domain addresses: the telegram carries one of them and the filter is given the same
// one or the other.
const Bytes OwnDomain{0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6};
const Bytes OtherDomain{0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6};

// A cEMI telegram with the given code, additional information and control field 1 (0xBC: domain
// broadcast, 0xAC: system broadcast), group destination 0x0A01, A_GroupValue_Write 1.
Bytes telegram(unsigned char code, const Bytes& additionalInfo, unsigned char controlField1 = 0xBC)
{
    // The second byte is the length of the additional information, so the control field starts
    // right after the items.
    Bytes bytes{code, static_cast<unsigned char>(additionalInfo.size())};
    bytes.insert(bytes.end(), additionalInfo.begin(), additionalInfo.end());
    bytes.insert(bytes.end(), {controlField1, 0xE0, 0x11, 0x01, 0x0A, 0x01, 0x01, 0x00, 0x81});
    return bytes;
}

Bytes rfInfo(const Bytes& domain, unsigned char type = 0x02)
{
    // One additional-information item: the type byte (0x02 unless given), the length 8, then 0x00,
    // the six domain bytes and a final 0x00, so 2 + 8 = 10 bytes in all.
    Bytes info{type, 0x08, 0x00};
    info.insert(info.end(), domain.begin(), domain.end());
    info.push_back(0x00);
    return info;
}

bool passes(const Bytes& bytes, const Bytes& domain = OwnDomain)
{
    // The filter is static and returns true for a telegram that is kept.
    return RfDomainAddressFilter::filter(KnxPacket(bytes), domain);
}

TEST(RfDomainAddressFilter, OnlyForeignDomainIndicationsAreDropped)
{
    struct Case {
        const char* name;
        Bytes bytes;
        Bytes domain;
        bool pass;
    };
    // Only three cases are dropped, all of them indications (0x29) sent as a domain broadcast with
    // a complete RF item: one carries a foreign domain, one reaches a port with no domain address,
    // and one reaches a port whose address has another length. Requests, confirmations, missing or
    // other-type or short items and system broadcasts all pass.
    const std::vector<Case> cases{
        {"L_Data.req of another domain", telegram(0x11, rfInfo(OtherDomain)), OwnDomain, true},
        {"L_Data.con of another domain", telegram(0x2E, rfInfo(OtherDomain)), OwnDomain, true},
        {"M_Reset.ind", Bytes{0xF0}, OwnDomain, true},
        {"L_Data.ind without additional information", telegram(0x29, {}), OwnDomain, true},
        {"L_Data.ind with another first item", telegram(0x29, rfInfo(OtherDomain, 0x03)), OwnDomain, true},
        {"L_Data.ind with a short RF item", telegram(0x29, {0x02, 0x08, 0x00}), OwnDomain, true},
        {"own domain", telegram(0x29, rfInfo(OwnDomain)), OwnDomain, true},
        {"other domain", telegram(0x29, rfInfo(OtherDomain)), OwnDomain, false},
        {"system broadcast with any serial number", telegram(0x29, rfInfo(OtherDomain), 0xAC), OwnDomain, true},
        {"port without domain address", telegram(0x29, rfInfo(OwnDomain)), Bytes{}, false},
        {"domain address of another length", telegram(0x29, rfInfo(OwnDomain)), Bytes{0xD1, 0xD2}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(passes(c.bytes, c.domain), c.pass) << c.name;
}

TEST(RfDomainAddressFilter, UndecodableTelegramPassesWithOneWarning)
{
    talvo::test::LogCapture log("knx.access.RfDomainAddressFilter");
    // The bytes announce 10 bytes of additional information but carry only 2: the filter keeps
    // such a telegram and logs exactly one line on its logger.
    EXPECT_TRUE(passes(Bytes{0x29, 0x0A, 0x02, 0x08}));
    EXPECT_EQ(log.texts().size(), 1u);
}

}  // namespace
