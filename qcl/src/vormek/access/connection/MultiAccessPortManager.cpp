/*
 * Implements the process-wide port manager. The constructor connects the holder's packet and event
 * signals and relays them to the GUI thread as Qt signals, while most port queries and operations
 * pass straight to the holder with the int id cast to its unsigned id. Scans and background opens
 * each run on a std::thread that ends by queuing a call by name back to the GUI thread, which
 * joins it and then emits the end signals. _shutDown is the shared flag that makes a scan give up,
 * drops late signals and refuses new threads; the destructor calls shutdown again.
 */
#include "vormek/access/connection/MultiAccessPortManager.h"

#include "access/core/AccessPortEnumerator.h"
#include "access/core/AccessPortFactory.h"
#include "access/core/Exception.h"
#include "access/core/KnxPort.h"
#include "connector/TagPacket.h"
#include "core/ObjectThreadCall.h"
#include "utility/PropertyAttributes.h"

#include <Poco/Logger.h>

#include <QMetaMethod>

#include <utility>

namespace qcl {

namespace {

// Level given to the bus connected and disconnected comment packets that onPortEvent injects.
constexpr int CommentLevel = 2;
// Property set to true on a blacklisted port; isBlacklisted reads it with false as the default.
const char* const blacklistKey = "qcl.blacklist";

// Registers the meta-types during static initialisation of this module, before any queued signal
// can carry them; the comma expression only gives the call a variable to initialise.
const bool metaTypesRegistered = (registerPortMetaTypes(), true);

Poco::Logger& logger()
{
    // Fetched once; function-local static initialisation is thread-safe, so any thread may log
    // first.
    static Poco::Logger& instance = Poco::Logger::get("qcl.vormek.access.AccessPortManager");
    return instance;
}

}  // namespace

MultiAccessPortManager* MultiAccessPortManager::instance()
{
    // The mutex makes concurrent first calls create exactly one manager; the unique_ptr deletes it
    // at static destruction, and its destructor then runs shutdown.
    static std::mutex mutex;
    static std::unique_ptr<MultiAccessPortManager> manager;
    std::lock_guard<std::mutex> lock(mutex);
    // The holder is handed over raw; the constructor puts it in _holder, which owns it from then
    // on.
    if (!manager)
        manager = std::make_unique<MultiAccessPortManager>(new vormek::access::AccessPortHolder);
    return manager.get();
}

// Takes ownership of holder; the search port starts as the enumerator's KNXnet/IP port until
// setSearchPort changes it.
MultiAccessPortManager::MultiAccessPortManager(vormek::access::AccessPortHolder* holder)
    : QObject(nullptr), _holder(holder), _searchPort(vormek::access::AccessPortEnumerator::KnxNetIpPort)
{
    registerPortMetaTypes();
    vormek::connector::Packet::setMetadataEnabled(true);
    // Both connections are kept so that shutdown can cut them before the ports are closed; the
    // lambdas capture this and run on the SDK's notification threads.
    _packetConnection = _holder->getPacketSignal().connect(
        [this](std::uint32_t portId, PacketPtr packet, std::int32_t direction) {
            onPacket(portId, std::move(packet), direction);
        });
    _eventConnection = _holder->getEventSignal().connect(
        [this](std::uint32_t code, std::uint32_t portId) { onPortEvent(code, portId); });
    // A terminated port is closed through the int overload of close; emitPortEvent emits
    // terminated on the GUI thread, where this object lives, so the close runs there as a direct
    // call.
    connect(this, qOverload<int>(&MultiAccessPortManager::terminated), this,
            qOverload<int>(&MultiAccessPortManager::close));
    // Fills the type table from the factory's prototypes; enablePortType and disablePortType then
    // overwrite entries, and add one for an unknown key.
    _portTypes = vormek::access::AccessPortFactory::instance().createPortPrototypes();
}

MultiAccessPortManager::~MultiAccessPortManager()
{
    // A holder that still has ports here means the owner did not shut down first; shutdown runs
    // anyway and closes what is left.
    if (!_holder->isEmpty())
        logger().error("MultiAccessPortManager::shutdown not called");
    shutdown();
}

void MultiAccessPortManager::addPortType(const std::string& typeKey)
{
    std::lock_guard<std::mutex> lock(_settingsLock);
    // Puts the key in the excluded set, which hides it from portTypes and so from every scan;
    // inserting it twice changes nothing.
    _excludedPortTypes.insert(typeKey);
}

const std::set<std::string>& MultiAccessPortManager::excludedPortTypes() const
{
    // Returns the set itself, without taking _settingsLock.
    return _excludedPortTypes;
}

void MultiAccessPortManager::enablePortType(const std::string& typeKey)
{
    std::lock_guard<std::mutex> lock(_settingsLock);
    _portTypes[typeKey] = true;
}

void MultiAccessPortManager::disablePortType(const std::string& typeKey)
{
    std::lock_guard<std::mutex> lock(_settingsLock);
    _portTypes[typeKey] = false;
}

std::map<std::string, bool> MultiAccessPortManager::portTypes() const
{
    std::lock_guard<std::mutex> lock(_settingsLock);
    std::map<std::string, bool> types;
    // Excluded keys are left out whatever their flag; e.g. a table {A:true, B:false, C:true} with
    // C excluded gives {A:true, B:false}.
    for (const auto& [key, enabled] : _portTypes)
        if (!_excludedPortTypes.count(key))
            types.emplace(key, enabled);
    return types;
}

std::set<std::string> MultiAccessPortManager::allowedPortTypes() const
{
    std::set<std::string> allowed;
    // Built from portTypes(), which takes the lock itself, so no lock is held here; the example
    // above gives {A}.
    for (const auto& [key, enabled] : portTypes())
        if (enabled)
            allowed.insert(key);
    return allowed;
}

std::vector<ConnectorPtr> MultiAccessPortManager::ports()
{
    return _holder->getPorts();
}

std::vector<ConnectorPtr> MultiAccessPortManager::enumeratedPorts()
{
    return _holder->getEnumeratedPorts();
}

std::vector<ConnectorPtr> MultiAccessPortManager::userPorts()
{
    return _holder->getUserPorts();
}

ConnectorPtr MultiAccessPortManager::getPort(int portId, bool throwIfMissing)
{
    return _holder->getPort(static_cast<std::uint32_t>(portId), throwIfMissing);
}

bool MultiAccessPortManager::hasPort(int portId)
{
    return _holder->hasPort(static_cast<std::uint32_t>(portId));
}

bool MultiAccessPortManager::isEnumeratedPort(int portId)
{
    return _holder->isEnumeratedPort(static_cast<std::uint32_t>(portId));
}

bool MultiAccessPortManager::isUserPort(int portId)
{
    return _holder->isUserPort(static_cast<std::uint32_t>(portId));
}

void MultiAccessPortManager::addToBlacklist(int portId)
{
    // Throws for an unknown id before anything changes. The port is closed, marked, and its
    // description recorded, so that markBlacklisted marks the port of the same description again
    // after a rescan makes new port objects.
    ConnectorPtr port = getPort(portId, true);
    _holder->closePort(static_cast<std::uint32_t>(portId));
    port->setProperty(blacklistKey, true);
    const QString description = QString::fromLocal8Bit(port->getDescription().c_str());
    {
        std::lock_guard<std::mutex> lock(_settingsLock);
        // Entries stay unique; blacklisting a second port of the same description adds nothing.
        if (!_blacklist.contains(description))
            _blacklist.append(description);
    }
    // Emitted after the lock is released, so receivers may call back into the settings.
    emit updated();
}

bool MultiAccessPortManager::isBlacklisted(const ConnectorPtr& port)
{
    return port->getProperty(blacklistKey, false).convert<bool>();
}

void MultiAccessPortManager::shutdown()
{
    // Announced before anything is torn down, so receivers can still reach the ports.
    emit startShutdown();
    // Set before the joins so that a scan polling the give-up callback stops, and so that the
    // queued onScanFinished and onOpenFinished emit nothing.
    _shutDown = true;
    // After these disconnects no new holder events or packets arrive; calls already posted to the
    // GUI thread check _shutDown.
    _packetConnection.disconnect();
    _eventConnection.disconnect();
    // An interface that does not answer is not waited for: the open gives up at once, and so does
    // a scan (it looks at _shutDown).
    if (_opening)
        _opening->abandon();
    // Joined here, so the queued onScanFinished later finds the thread not joinable and returns.
    if (_scanThread.joinable())
        _scanThread.join();
    if (_openThread.joinable())
        _openThread.join();
    // Reset so that isOpen and isPortOpen stop answering from the background-open state.
    _openingPort = -1;
    _opening.reset();
    // Last, once no thread of the manager can touch a port.
    _holder->closeAndRemovePorts();
}

void MultiAccessPortManager::setSearchPort(unsigned short port)
{
    std::lock_guard<std::mutex> lock(_settingsLock);
    _searchPort = port;
}

void MultiAccessPortManager::scan()
{
    // One scan at a time: a scan still running ends as usual (shutdown gives it up). After
    // shutdown nothing would join a new one. An open under way keeps its port.
    if (_shutDown || _scanThread.joinable() || _openThread.joinable())
        return;
    // Done on the GUI thread before the thread starts, so the scan thread only adds the ports it
    // finds.
    _holder->closePorts();
    _holder->removeEnumeratedPorts();
    emit scanStarted();
    // The handle stays joinable until onScanFinished or shutdown joins it, which is what keeps a
    // second scan or a background open out.
    _scanThread = std::thread([this] {
        scanImpl();
        // By name: the call carries nothing from this thread but itself.
        QMetaObject::invokeMethod(this, "onScanFinished", Qt::QueuedConnection);
    });
}

// Runs on the scan thread; every exception is logged and swallowed, so the queued onScanFinished
// still follows and scanFinished is emitted even for a failed scan.
void MultiAccessPortManager::scanImpl()
{
    try
    {
        vormek::access::AccessPortEnumerator enumerator;
        // A snapshot of the enabled, non-excluded types; later changes affect the next scan only.
        enumerator.setPortTypes(allowedPortTypes());
        {
            std::lock_guard<std::mutex> lock(_settingsLock);
            enumerator.setSearchPort(_searchPort);
        }
        // Polled by the enumerator while it waits, so a shutdown ends the search early.
        enumerator.setGiveUp([this] { return _shutDown.load(); });
        std::vector<vormek::utility::PropertyCollection> descriptions = enumerator.enumerate();
        // Given up: the ports go with the shutdown, and what the scan found is not wanted.
        if (_shutDown)
            return;
        for (vormek::utility::PropertyCollection& description : descriptions)
            vormek::utility::setVisible(description, "knx.route_transport_packet", false);
        _holder->setEnumeratedPorts(descriptions);
        // After setEnumeratedPorts, so it marks the new port objects.
        markBlacklisted();
        logger().information("  scanImpl done");
    }
    catch (const Poco::Exception& e)
    {
        logger().warning("Error in scan " + e.displayText());
    }
    catch (...)
    {
        logger().warning("Error in scan (Unknown Exception)");
    }
}

void MultiAccessPortManager::markBlacklisted()
{
    // Copied under the lock and compared outside it, so the holder is never called with
    // _settingsLock held.
    QStringList blacklist;
    {
        std::lock_guard<std::mutex> lock(_settingsLock);
        blacklist = _blacklist;
    }
    for (const ConnectorPtr& port : _holder->getEnumeratedPorts())
    {
        const std::string description = port->getDescription();
        // The whole description must match; a port is marked for any matching entry.
        for (const QString& entry : blacklist)
            if (entry.toStdString() == description)
                port->setProperty(blacklistKey, true);
    }
}

void MultiAccessPortManager::open(int portId)
{
    // Called only for its exception on an unknown id; the open then runs on the calling thread and
    // blocks it until the port answers.
    getPort(portId, true);
    _holder->openPort(static_cast<std::uint32_t>(portId));
}

bool MultiAccessPortManager::openInBackground(int portId)
{
    // Checked on the GUI thread, the only one that starts or joins _openThread.
    if (_shutDown || _openThread.joinable())
        return false;
    const ConnectorPtr port = getPort(portId, true);
    // Set before the thread starts, so isOpen and emitPortEvent see this id as opening; the answer
    // stays false until an open report (code 2) arrives.
    _openingPort = portId;
    _opening = port;
    _openingReportedOpen = false;
    _openFailure = nullptr;
    // The port is opened as the holder opens it, but outside the holder's lock: the GUI thread
    // keeps asking the holder for its ports (texts, events of other ports) meanwhile. The port's
    // own lock keeps a close or a removal of it waiting until the open has ended.
    _openThread = std::thread([this, port] {
        try
        {
            vormek::connector::PropertyChangeBatch batch(*port);
            port->open();
        }
        catch (...)
        {
            // Written here and read by onOpenFinished only after the join, which orders the two
            // accesses.
            _openFailure = std::current_exception();
        }
        // By name: the call carries nothing from this thread but itself.
        QMetaObject::invokeMethod(this, "onOpenFinished", Qt::QueuedConnection);
    });
    // Emitted after the thread starts but before return; openEnded is queued, so it always reaches
    // receivers after this.
    emit openStarted(portId);
    return true;
}

bool MultiAccessPortManager::isOpen(int portId)
{
    // Negative ids never match, as _openingPort is -1 when idle; e.g. with port 3 opening and no
    // report yet, isOpen(3) is false without touching the port.
    if (portId >= 0 && portId == _openingPort)
        return _openingReportedOpen;
    return _holder->isPortOpen(static_cast<std::uint32_t>(portId));
}

void MultiAccessPortManager::close(int portId)
{
    _holder->closePort(static_cast<std::uint32_t>(portId));
}

void MultiAccessPortManager::close()
{
    _holder->closePorts();
}

int MultiAccessPortManager::addUserPort(QString portType)
{
    return static_cast<int>(_holder->addPort(portType.toStdString()));
}

int MultiAccessPortManager::addUserPort(ConnectorPtr port)
{
    // A null pointer is refused with the SDK's exception before the holder sees it.
    if (!port)
        throw vormek::access::UnsupportedPortTypeException("Not drived from AccessPort", 0x1003);
    return static_cast<int>(_holder->addPort(port));
}

bool MultiAccessPortManager::removeUserPort(int portId)
{
    return _holder->removePort(static_cast<std::uint32_t>(portId));
}

void MultiAccessPortManager::removeUserPorts()
{
    _holder->removeUserPorts();
}

void MultiAccessPortManager::onScanFinished()
{
    // After shutdown the thread is joined already.
    if (_scanThread.joinable())
        _scanThread.join();
    // A scan given up by shutdown ends without signals.
    if (_shutDown)
        return;
    emit updated();
    emit scanFinished();
}

// Not joinable means shutdown has joined the thread and reset the state, so nothing more is done.
void MultiAccessPortManager::onOpenFinished()
{
    // After shutdown the thread is joined already.
    if (!_openThread.joinable())
        return;
    _openThread.join();
    // The state is cleared before the signals, so a receiver may start the next background open
    // from openFinished.
    _opening.reset();
    const int portId = std::exchange(_openingPort, -1);
    const std::exception_ptr failure = std::exchange(_openFailure, nullptr);
    if (_shutDown)
        return;
    emit openEnded(portId);
    emit openFinished(portId, failure);
}

void MultiAccessPortManager::onPortEvent(unsigned int code, unsigned int portId)
{
    // Runs on the SDK's notification thread.
    const int id = static_cast<int>(portId);
    switch (code)
    {
    // Codes 6 and 7 become comment packets on this thread and emit no signal.
    case 6: injectComment(id, "KNX bus connected", CommentLevel); break;
    case 7: injectComment(id, "KNX bus disconnected", CommentLevel); break;
    // Every other code is posted to the GUI thread, with code and id captured by value.
    default: callOnObjectThread(*this, [this, code, id] { emitPortEvent(code, id); }); break;
    }
}

void MultiAccessPortManager::emitPortEvent(unsigned int code, int id)
{
    // Drops events posted before shutdown that arrive after it.
    if (_shutDown)
        return;
    // Only an open or close report changes the background-open answer: 2 sets it, 4 clears it.
    if (id == _openingPort && (code == 2 || code == 4))
        _openingReportedOpen = code == 2;
    switch (code)
    {
    case 1: emit opening(id); break;
    case 2:
        emit opened(id);
        emit opened(id, true);
        break;
    case 3: emit closing(id); break;
    case 4:
        emit closed(id);
        emit opened(id, false);
        break;
    case 5: emit terminated(id); break;
    case 12: emit propertyModified(id); break;
    case vormek::access::AccessPortHolder::PortAddedEvent:
        emit updated();
        emit userPortAdded(id);
        break;
    case vormek::access::AccessPortHolder::PortRemovedEvent:
        emit updated();
        emit portRemoved();
        break;
    default: break;
    }
}

void MultiAccessPortManager::onPacket(unsigned int portId, PacketPtr packet, int direction)
{
    // Most runs have no receiver of packets here; they are not sent to the GUI thread for nothing.
    static const QMetaMethod signal = QMetaMethod::fromSignal(&MultiAccessPortManager::packetIndication);
    if (!isSignalConnected(signal))
        return;
    const int id = static_cast<int>(portId);
    // The packet's shared pointer moves into the posted call, so the packet lives until the GUI
    // thread handles it; after shutdown it is dropped there.
    callOnObjectThread(*this, [this, id, packet = std::move(packet), direction] {
        if (!_shutDown)
            emit packetIndication(id, packet, direction);
    });
}

void MultiAccessPortManager::injectComment(int portId, const std::string& text, int level)
{
    try
    {
        // Sent as a transmitted packet of the port, so receivers of the port's traffic see the
        // comment among its packets.
        auto packet = std::make_shared<vormek::connector::TagPacket>(text, level);
        // An unknown id throws here and is caught below.
        _holder->getPort(static_cast<std::uint32_t>(portId), true)->notifyTx(packet);
    }
    catch (...)
    {
        // The comment is lost; the port's own traffic goes on.
    }
}

bool isPortOpen(const ConnectorPtr& port)
{
    // Always asks the process-wide instance, whichever manager holds the port.
    MultiAccessPortManager* manager = MultiAccessPortManager::instance();
    const int opening = manager->openingPort();
    // Matched by the port's id property, -1 when absent, so a port without one is asked directly.
    if (opening >= 0 && port->getProperty("port.id", -1).convert<int>() == opening)
        return manager->isOpen(opening);
    return port->isOpen();
}

void splitKnxPorts(const std::vector<ConnectorPtr>& ports, std::vector<ConnectorPtr>& knxPorts,
                   std::vector<ConnectorPtr>& otherPorts)
{
    for (const ConnectorPtr& port : ports)
    {
        // Each output keeps the input order; both are appended to, not cleared.
        if (std::dynamic_pointer_cast<vormek::access::KnxPort>(port))
            knxPorts.push_back(port);
        else
            otherPorts.push_back(port);
    }
}

}  // namespace qcl
