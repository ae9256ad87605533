/*
 * Keeps the process-wide table of known KNX USB interfaces behind one mutex and picks how long a
 * device-feature answer may take. The table lives in a function-local static, so it exists on
 * first use whatever the order of static initialisation. Every read, replace and search takes its
 * lock, and readers get a copy they can walk without holding it.
 */
#include "access/usb/SupportedUsbDevices.h"

#include <algorithm>
#include <mutex>

namespace vormek::access {

namespace {

constexpr unsigned int FeatureTimeoutMs = 1000;
constexpr unsigned int LongFeatureTimeoutMs = 2000;

struct SupportedList
{
    std::mutex lock;
    std::vector<SupportedUsbDevice> devices;
};

SupportedList& supportedList()
{
    static SupportedList instance;
    return instance;
}

}  // namespace

const std::vector<unsigned short> MakerProductIds{};

unsigned int deviceFeatureTimeoutMs(unsigned int vendorId, unsigned int productId,
                                    std::optional<unsigned int> longProduct)
{
    // Only the maker's vendor id together with a product equal to longProduct gets 2000 ms. While
    // longProduct is nullopt, which is the default, every device gets 1000 ms, whatever its ids.
    return vendorId == MakerVendorId && longProduct && productId == *longProduct ? LongFeatureTimeoutMs
                                                                                 : FeatureTimeoutMs;
}

std::vector<SupportedUsbDevice> getSupportedUsbDevices()
{
    SupportedList& list = supportedList();
    std::lock_guard<std::mutex> guard(list.lock);
    return list.devices;
}

void setSupportedUsbDevices(const std::vector<SupportedUsbDevice>& devices)
{
    SupportedList& list = supportedList();
    std::lock_guard<std::mutex> guard(list.lock);
    list.devices = devices;
}

bool isSupportedUsbDevice(unsigned int vendorId, unsigned int productId)
{
    SupportedList& list = supportedList();
    std::lock_guard<std::mutex> guard(list.lock);
    // This is a linear search under the lock. The int fields are cast to unsigned before they are
    // compared with the caller's ids.
    return std::any_of(list.devices.begin(), list.devices.end(), [&](const SupportedUsbDevice& device) {
        return static_cast<unsigned int>(device.vendorId) == vendorId &&
            static_cast<unsigned int>(device.productId) == productId;
    });
}

}  // namespace vormek::access
