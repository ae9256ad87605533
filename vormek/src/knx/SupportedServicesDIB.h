// The KNXnet/IP supported service families block (SUPP_SVC_FAMILIES DIB) of a search response:
// structure length, type code 0x02, then one (family id, version) pair per service family. The
// length byte says how many pairs follow; an encoded block always states its own length.
#pragma once

#include "access/ip/details/KnxNetIpDevice.h"
#include "knx/AbstractFormatter.h"

#include <vector>

namespace vormek::knx {

class SupportedServicesDIB : public AbstractFormatter
{
public:
    using ServiceFamilyVersion = access::KnxNetIpDevice::ServiceFamilyVersion;

    static constexpr unsigned char DescriptionType = 0x02;

    SupportedServicesDIB();

    // 2 + 2 per family.
    int size() const override;
    // Type code 0x02 and a structure length that matches the families.
    bool isValid() const override;
    // No families, structure length 2, type code 0x02.
    void setDefaults() override;
    // Structure length := size, so that the block written describes itself.
    void beforeWrite() override;
    // As many families as the structure length promises; a length below 2 promises none (and
    // leaves the block invalid). Returns 2 + 2 per family read.
    int read(const Buffer& view) override;
    int write(const Buffer& view) override;

    unsigned char getStructureLength() const { return _structureLength; }
    unsigned char getDescriptionType() const { return _descriptionType; }
    const std::vector<ServiceFamilyVersion>& getServiceFamilies() const { return _families; }
    void setServiceFamilies(const std::vector<ServiceFamilyVersion>& families) { _families = families; }

private:
    unsigned char _structureLength = 0;
    unsigned char _descriptionType = 0;
    std::vector<ServiceFamilyVersion> _families;
};

}  // namespace vormek::knx
