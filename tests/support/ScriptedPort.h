// ScriptedPort: a KNX port over a ScriptedInterface, glued to it as the USB port is to its
// transport. A telegram sent through the port goes to the interface converted from cEMI to the
// interface's protocol, followed by the wait for its L_Data.con; what the interface reports comes
// back converted to cEMI (transport packets as they are). With an interface that speaks cEMI no
// conversion runs, so the port's protocol need not be set for its local device manager to work. The protocol hooks ask the interface's
// settings directly, as a USB port asks its device-feature service. Local device management and
// the open sequence are the KNX port's own.
#pragma once

#include "ScriptedInterface.h"

#include "access/core/KnxPort.h"

#include <boost/signals2/connection.hpp>

namespace talvo::test {

class ScriptedPort : public vormek::access::KnxPort
{
public:
    // The interface outlives the port; the port closes it when it goes.
    explicit ScriptedPort(ScriptedInterface& interface);
    ~ScriptedPort() override;

protected:
    // Opens the interface, then runs the KNX port's open sequence.
    void openImpl() override;
    void closeImpl() override;
    void txImpl(vormek::connector::PacketPtr packet) override;

    unsigned int readSupportedProtocolsImpl() override;
    void writeProtocolImpl(unsigned int protocol) override;
    unsigned int readProtocolImpl() override;
    unsigned int readSupportedLayersImpl() override;

private:
    void onInterfaceRx(const vormek::connector::PacketPtr& packet);
    bool speaksCEmi() const;

    ScriptedInterface& _interface;
    boost::signals2::connection _rxConnection;
};

}  // namespace talvo::test
