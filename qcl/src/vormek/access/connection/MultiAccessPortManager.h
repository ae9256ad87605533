// MultiAccessPortManager: the one process-wide object between the SDK's port holder and the Qt user
// interface. It owns the holder, keeps per SDK port type whether scans include it, scans on a
// thread of its own, opens and closes ports by id, adds and removes user ports, keeps the run's
// blacklist (by description text) and turns the holder's events and packets into Qt signals.
//
// Holder events and their signals:
//
// | code | signals                                             |
// |------|-----------------------------------------------------|
// | 1    | opening(id)                                         |
// | 2    | opened(id), opened(id, true)                        |
// | 3    | closing(id)                                         |
// | 4    | closed(id), opened(id, false)                       |
// | 5    | terminated(id), which closes the port               |
// | 6, 7 | a comment packet "KNX bus connected"/"disconnected" |
// | 12   | propertyModified(id)                                |
// | 15   | updated(), userPortAdded(id)                        |
// | 16   | updated(), portRemoved()                            |
//
// An open asked for with openInBackground is announced to every widget (openStarted, then
// openEnded), whichever started it: each shows it and waits for its end; openFinished follows
// openEnded, so that the widget that started the open reports its outcome once every widget shows
// its end. Meanwhile the port is
// not asked whether it is open (that would wait for the open's end): isOpen and isPortOpen answer
// as its last report said (open once opened(id) was emitted for it).
//
// Threads: the manager is made on the GUI thread; its slots and plain operations belong there. The
// scan runs on its own thread, which the GUI thread joins when the scan's end reaches it, so all
// the scan wrote is seen there; an open asked for with openInBackground runs on a thread of its own
// in the same way (one at a time). shutdown abandons an open under way (Connector::abandon: it ends
// at once, disconnecting a tunnel the server granted), gives a scan under way up (its device search
// ends its waits within a few milliseconds and the scan changes no port) and joins both threads.
// onPortEvent and onPacket run on the SDK's notification threads (15 and 16 on the caller's): they
// inject the comments there and hand every signal to the GUI thread (core/ObjectThreadCall.h), so
// receivers always get the signals there, as direct calls, in the order of each thread's reports,
// and none after the shutdown. The type table, the excluded types and the blacklist have a small
// lock of their own for the scan task.
#pragma once

#include "access/core/AccessPortHolder.h"
#include "vormek/access/connection/PortMetaTypes.h"

#include <QObject>
#include <QStringList>

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <exception>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qcl {

class MultiAccessPortManager : public QObject
{
    Q_OBJECT

public:
    // The process-wide manager, made on first use, deleted at process exit.
    static MultiAccessPortManager* instance();

    explicit MultiAccessPortManager(vormek::access::AccessPortHolder* holder);
    // Logs when shutdown was not called, then shuts down.
    ~MultiAccessPortManager() override;

    void addPortType(const std::string& typeKey);
    const std::set<std::string>& excludedPortTypes() const;
    void enablePortType(const std::string& typeKey);
    void disablePortType(const std::string& typeKey);
    std::map<std::string, bool> portTypes() const;
    std::set<std::string> allowedPortTypes() const;

    std::vector<ConnectorPtr> ports();
    std::vector<ConnectorPtr> enumeratedPorts();
    std::vector<ConnectorPtr> userPorts();
    ConnectorPtr getPort(int portId, bool throwIfMissing = false);
    bool hasPort(int portId);
    bool isEnumeratedPort(int portId);
    bool isUserPort(int portId);

    void addToBlacklist(int portId);
    static bool isBlacklisted(const ConnectorPtr& port);

    // Stops the SDK's reports, abandons an open under way and gives a running scan up, waits for
    // both to end, and closes and removes every port.
    void shutdown();

    // The UDP port the KNXnet/IP search of a scan is sent to (3671; tests use a server's own).
    void setSearchPort(unsigned short port);

signals:
    void startShutdown();
    void scanStarted();
    void scanProgress(int progress);
    void scanFinished();
    void scanError(QString error);
    void userPortAdded(int portId);
    void portRemoved();
    void updated();
    void opening(int portId);
    void opened(int portId);
    void opened(int portId, bool isOpen);
    void closing(int portId);
    void closed(int portId);
    void terminated(int portId);
    void propertyModified(int portId);
    void packetIndication(int portId, PacketPtr packet, int direction);
    // The start of openInBackground, on the GUI thread, before it returns.
    void openStarted(int portId);
    // The end of openInBackground, on the GUI thread (never after shutdown), right before
    // openFinished.
    void openEnded(int portId);
    // The end of openInBackground, on the GUI thread (never after shutdown): failure is null when
    // the open returned, else what it raised.
    void openFinished(int portId, std::exception_ptr failure);

public slots:
    // Closes every port, drops the last scan's ports and starts a scan, unless one is running or an
    // open is under way: that open is left alone (closing its port would wait for it on the GUI
    // thread and then close what it opened), as the widgets hold their Scan while it runs.
    void scan();
    void open(int portId);
    // Opens the port on a thread of its own, so that the window stays alive while an interface
    // takes its time to answer (or to time out); the end reaches the GUI thread as openFinished.
    // One such open at a time: false, and nothing started, while one is under way or after
    // shutdown. The holder is not held meanwhile; what asks the opening port itself whether it is
    // open (or closes it) waits for the open's end. A port the manager does not hold: its
    // exception at once.
    bool openInBackground(int portId);
    // The port that openInBackground is opening, -1 for none.
    int openingPort() const { return _openingPort; }
    // Whether the port is open; for the port under a background open, whether opened(id) was emitted.
    bool isOpen(int portId);
    void close(int portId);
    void close();
    int addUserPort(QString portType);
    int addUserPort(ConnectorPtr port);
    bool removeUserPort(int portId);
    void removeUserPorts();

private slots:
    // Called by the scan thread, last, as a queued call.
    void onScanFinished();
    // Called by the open thread, last, as a queued call.
    void onOpenFinished();

private:
    void onPortEvent(unsigned int code, unsigned int portId);
    // GUI thread: the signals of a holder event, as the table says.
    void emitPortEvent(unsigned int code, int id);
    void onPacket(unsigned int portId, PacketPtr packet, int direction);
    void injectComment(int portId, const std::string& text, int level);
    void scanImpl();
    void markBlacklisted();

    std::unique_ptr<vormek::access::AccessPortHolder> _holder;
    std::set<std::string> _excludedPortTypes;
    std::map<std::string, bool> _portTypes;
    std::thread _scanThread;
    std::thread _openThread;
    int _openingPort = -1;
    ConnectorPtr _opening;  // the port of _openingPort
    bool _openingReportedOpen = false;
    // Set by the open thread before it ends; read after the join.
    std::exception_ptr _openFailure;
    QStringList _blacklist;
    boost::signals2::connection _packetConnection;
    boost::signals2::connection _eventConnection;
    // Guards the excluded types, the type table, the blacklist and the search port.
    mutable std::mutex _settingsLock;
    unsigned short _searchPort;
    // Also read by the scan thread, which gives its scan up once it is set.
    std::atomic<bool> _shutDown{false};
};

// Whether the port is open, as the widgets ask it: for the port that the instance's background open
// opens, without asking the port (MultiAccessPortManager::isOpen).
bool isPortOpen(const ConnectorPtr& port);

// Appends each port, in order, to knxPorts when it is a KNX port, else to otherPorts.
void splitKnxPorts(const std::vector<ConnectorPtr>& ports, std::vector<ConnectorPtr>& knxPorts,
                   std::vector<ConnectorPtr>& otherPorts);

}  // namespace qcl
