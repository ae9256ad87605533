/*
 * Codes the supported service families block. Read trusts the structure length byte to count the
 * pairs. beforeWrite resets that byte from the family list, so a written block always matches its
 * own contents.
 */
#include "knx/SupportedServicesDIB.h"

namespace vormek::knx {

namespace {

constexpr unsigned int FirstFamilyOffset = 2;

}  // namespace

SupportedServicesDIB::SupportedServicesDIB()
{
    SupportedServicesDIB::setDefaults();
}

int SupportedServicesDIB::size() const
{
    return static_cast<int>(FirstFamilyOffset + 2 * _families.size());
}

bool SupportedServicesDIB::isValid() const
{
    // A block read with an odd length fails here: length 7 reads two pairs, but size() gives 6.
    return _descriptionType == DescriptionType && _structureLength == size();
}

void SupportedServicesDIB::setDefaults()
{
    _families.clear();
    _structureLength = static_cast<unsigned char>(size());
    _descriptionType = DescriptionType;
}

void SupportedServicesDIB::beforeWrite()
{
    _structureLength = static_cast<unsigned char>(size());
}

int SupportedServicesDIB::read(const Buffer& view)
{
    _families.clear();
    _structureLength = view.getByte(0);
    _descriptionType = view.getByte(1);
    // A length of 0 or 1 gives no pair instead of a count that never runs out.
    unsigned int position = FirstFamilyOffset;
    // Integer division drops an odd trailing byte. For example, length 8 gives 3 pairs at offsets
    // 2, 4 and 6, and the method returns 8.
    for (int count = (static_cast<int>(_structureLength) - 2) / 2; count > 0; --count) {
        _families.emplace_back(view.getByte(position), view.getByte(position + 1));
        position += 2;
    }
    return static_cast<int>(position);
}

int SupportedServicesDIB::write(const Buffer& view)
{
    view.setByte(0, _structureLength);
    view.setByte(1, _descriptionType);
    unsigned int position = FirstFamilyOffset;
    for (const ServiceFamilyVersion& family : _families) {
        view.setByte(position, family.getFamily());
        view.setByte(position + 1, family.getVersion());
        position += 2;
    }
    return static_cast<int>(position);
}

}  // namespace vormek::knx
