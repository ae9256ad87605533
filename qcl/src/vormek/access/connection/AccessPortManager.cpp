/*
 * Builds the process-wide AccessPortManager and turns the held port's packet and event callbacks
 * into Qt signals. The constructor moves the object to the application's thread and registers the
 * port meta types. It then connects handlers that post each callback to that thread through
 * callOnObjectThread; there onEvent maps event codes to signals, and terminated drives closePort,
 * which releases the held port. The destructor disconnects both handlers.
 */
#include "vormek/access/connection/AccessPortManager.h"

#include "core/ObjectThreadCall.h"

#include <QCoreApplication>

#include <memory>
#include <mutex>

namespace qcl {

AccessPortManager* AccessPortManager::instance()
{
    // The mutex makes concurrent first calls create a single manager; the static unique_ptr
    // deletes it during static destruction at exit.
    static std::mutex mutex;
    static std::unique_ptr<AccessPortManager> manager;
    std::lock_guard<std::mutex> lock(mutex);
    if (!manager)
        manager = std::make_unique<AccessPortManager>();
    return manager.get();
}

AccessPortManager::AccessPortManager() : QObject(nullptr)
{
    // Made on first use, perhaps on another thread: it reports on the application's.
    if (QCoreApplication* application = QCoreApplication::instance())
        moveToThread(application->thread());
    registerPortMetaTypes();
    vormek::connector::Packet::setMetadataEnabled(true);
    _packetConnection = getPacketSignal().connect([this](PacketPtr packet, std::int32_t direction) {
        callOnObjectThread(*this, [this, packet = std::move(packet), direction] {
            emit packetIndication(packet, direction);
        });
    });
    _eventConnection = getEventSignal().connect(
        [this](std::uint32_t code) { callOnObjectThread(*this, [this, code] { onEvent(code); }); });
    // Both ends live on the manager's thread, so this automatic connection calls closePort
    // directly when terminated is emitted from onEvent.
    connect(this, &AccessPortManager::terminated, this, &AccessPortManager::closePort);
}

AccessPortManager::~AccessPortManager()
{
    // Disconnecting stops the port's callbacks, which capture this, from reaching a manager that
    // is being destroyed.
    _packetConnection.disconnect();
    _eventConnection.disconnect();
}

void AccessPortManager::closePort()
{
    releasePort();
}

void AccessPortManager::onEvent(unsigned long code)
{
    switch (code)
    {
    case 1: emit opening(); break;
    case 2:
        emit opened();
        emit opened(true);
        break;
    case 3: emit closing(); break;
    case 4:
        emit closed();
        emit opened(false);
        break;
    case 5: emit terminated(); break;
    default: break;
    }
}

}  // namespace qcl
