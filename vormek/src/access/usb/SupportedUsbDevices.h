// The table of known KNX USB interfaces: a HID device counts as a KNX USB interface only when its
// vendor and product id are in it. The USB driver keeps only such devices in its device list, so
// the USB interface enumeration lists, and a USB port opens, only them. The list is process-wide,
// empty until a port holder fills it (UsbPortEnumerator::initSupportedIds) and locked for every
// refill and search, so a device-list refresh may run while a holder refills it.
#pragma once

#include <optional>
#include <vector>

namespace vormek::access {

struct SupportedUsbDevice
{
    int vendorId = 0;
    int productId = 0;
};

// The maker's own vendor id.
inline constexpr unsigned int MakerVendorId = 0x4C3E;
// The product ids of the maker's own interfaces. They are the maker's to give and not known
// here, so the list is empty until they are filled in.
extern const std::vector<unsigned short> MakerProductIds;
// The one product of the maker's own interfaces that needs 2000 ms for a device-feature answer;
// unknown as long as the maker's product ids are.
inline constexpr std::optional<unsigned int> LongFeatureTimeoutProductId = std::nullopt;

// How long a USB port waits for a device-feature answer of the interface with these ids: 2000 ms
// for the maker's product longProduct, 1000 ms for every other interface.
unsigned int deviceFeatureTimeoutMs(unsigned int vendorId, unsigned int productId,
                                    std::optional<unsigned int> longProduct = LongFeatureTimeoutProductId);

// A copy of the process-wide list.
std::vector<SupportedUsbDevice> getSupportedUsbDevices();
// Replaces the process-wide list.
void setSupportedUsbDevices(const std::vector<SupportedUsbDevice>& devices);
// Whether the pair is in the list; both values are compared in full.
bool isSupportedUsbDevice(unsigned int vendorId, unsigned int productId);

}  // namespace vormek::access
