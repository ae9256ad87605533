// UsbPortTransportDriver: the USB port's report transport over the USB driver. open opens the
// device and starts the receive worker, which reads one report at a time (waiting up to 200 ms,
// so a close is noticed within that time) and hands it to onReport; a read error (the device was
// unplugged) is logged, raises event 5 (terminated) and ends the worker. Sends run txImpl in the
// sender's thread and write one report each. close stops the worker, then closes the device.
#pragma once

#include "access/usb/UsbPortTransport.h"
#include "io/usb/UsbDriverImpl.h"

#include <array>

namespace vormek::access {

class UsbPortTransportDriver : public UsbPortTransport
{
public:
    UsbPortTransportDriver();
    // Stops reading and closes the device.
    ~UsbPortTransportDriver() override;

    void open(unsigned int index) override;
    void close() override;

    unsigned int getVendorId() override;
    unsigned int getProductId() override;
    std::string getManufacturerString() override;
    std::string getProductString() override;
    std::string getSerialNumberString() override;

protected:
    // Writes a TransportPacket and announces it as sent; other packets are ignored.
    void txImpl(connector::PacketPtr packet) override;
    void rxImpl() override;

private:
    const io::usb::UsbDriverImpl::Ptr _driver;
    std::array<unsigned char, 64> _rxBuffer{};
};

}  // namespace vormek::access
