// AccessPortManager: the process-wide holder of at most one KNX port, beside the multi-access port
// manager. It repeats the held port's state changes and packets as Qt signals:
//
// | event | signals                    |
// |-------|----------------------------|
// | 1     | opening()                  |
// | 2     | opened(), opened(true)     |
// | 3     | closing()                  |
// | 4     | closed(), opened(false)    |
// | 5     | terminated() (to closePort)|
//
// The program places no port into it, so it stays empty and silent. Threads: instance() may be
// called from any thread; the manager lives on the application's thread all the same. The handlers
// run on the held port's notification thread and hand the signals to the manager's thread
// (core/ObjectThreadCall.h), so receivers there get them as direct calls.
#pragma once

#include "access/core/KnxPortHolder.h"
#include "vormek/access/connection/PortMetaTypes.h"

#include <QObject>

#include <boost/signals2/connection.hpp>

namespace qcl {

class AccessPortManager : public QObject, public vormek::access::KnxPortHolder
{
    Q_OBJECT

public:
    // The process-wide object, made on first use, deleted at process exit.
    static AccessPortManager* instance();

    AccessPortManager();
    ~AccessPortManager() override;

signals:
    void opening();
    void opened();
    void opened(bool isOpen);
    void closing();
    void closed();
    void terminated();
    void packetIndication(PacketPtr packet, int direction);

public slots:
    // Closes and drops the held port unless its release guard refuses; nothing when none is held.
    void closePort();

private:
    // The manager's thread: the signals of a port event, as the table says.
    void onEvent(unsigned long code);

    boost::signals2::connection _packetConnection;
    boost::signals2::connection _eventConnection;
};

}  // namespace qcl
