// Hand-written KNXnet/IP datagrams for the tests: frames, the description blocks of a server and
// whole description answers. Written out byte by byte here so the tests do not depend on the
// frame classes they check. The KNXnet/IP test server builds its answers from them too.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace talvo::test::ipbytes {

using Bytes = std::vector<unsigned char>;
using Families = std::vector<std::pair<unsigned char, unsigned char>>;

// Header (version 1.0, total length) followed by the body.
Bytes frame(unsigned short serviceType, const Bytes& body);
Bytes concat(std::initializer_list<Bytes> parts);

struct DeviceInfo {
    unsigned char medium = 0x02;
    unsigned char status = 0x00;
    unsigned short individualAddress = 0x1101;
    Bytes serialNumber{0x00, 0xFA, 0x01, 0x02, 0x03, 0x04};
    Bytes multicast{224, 0, 23, 12};
    Bytes mac{0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    // Latin-1 bytes, at most 30.
    std::string name = "scripted";
};

// The 54-byte DEVICE_INFO block.
Bytes deviceInfoDib(const DeviceInfo& info);
// A block of (family, version) pairs: type 2 supported, type 6 secured.
Bytes familiesDib(unsigned char type, const Families& families);
// EXTENDED_DEVICE_INFO: medium status, maximal local APDU length, mask version.
Bytes extendedDeviceInfoDib(unsigned char mediumStatus, unsigned short maxApdu, unsigned short maskVersion);
// TUNNELLING_INFO: maximal APDU length and (address, status) slots.
Bytes tunnellingInfoDib(unsigned short maxApdu, const std::vector<std::pair<unsigned short, unsigned short>>& slots);
// The longest cEMI message: an L_Data.ind of an extended frame (group 1/2/1 from 1.1.5) with 255
// bytes of additional information and 255 bytes after its TPCI, 520 bytes.
Bytes longestLData();
// The blocks a server with this many tunnels lists beside its device information and service
// families: TUNNELLING_INFO (slots 1.1.1, 1.1.2, ...) and KNX_ADDRESSES (its own address and the
// slots' addresses), 6 * tunnels + 8 bytes; with 41 tunnels a description answer passes 300 bytes.
Bytes manyTunnelsDibs(unsigned short tunnels);
// An HPAI for UDP over IPv4.
Bytes hpai(const Bytes& address, unsigned short port);

// DESCRIPTION_RESPONSE with DEVICE_INFO, SUPP_SVC_FAMILIES and any further blocks.
Bytes descriptionResponse(const DeviceInfo& info, const Families& families, const Bytes& furtherDibs = {});
// SEARCH_RESPONSE with the control endpoint (an HPAI), DEVICE_INFO, SUPP_SVC_FAMILIES and any
// further blocks.
Bytes searchResponse(const Bytes& controlEndpoint, const DeviceInfo& info, const Families& families,
                     const Bytes& furtherDibs = {});
// SEARCH_RESPONSE_EXTENDED: a control endpoint, then the blocks as given.
Bytes extendedSearchResponse(const Bytes& dibs);

}  // namespace talvo::test::ipbytes
