// Service: the base of every KNX device management operation (property and memory access,
// authorisation, key write, programming mode, device descriptor, individual address read, device
// identity). A service is a property collection: its inputs are "input." properties, its results
// "output." properties, its state "service." properties (services/ServiceKeys.h). It runs on a
// shared ServicePort (services/ServicePort.h), through which it sends its requests and waits for
// the answers (services/Transaction.h).
//
// A concrete service derives from DeviceService or BroadcastService, overrides execute (and may
// override check), and offers a `call` that stores its inputs and calls run on the caller's
// thread. run is the fixed cycle start, check, execute, finish: every Poco::Exception of check or
// execute is recorded ("service.error_code" and the error signal) and thrown on to the caller, who
// then finds the service still marked running. Results are read through a ServiceOutput view
// (services/ServiceOutput.h). Services are used on one thread at a time and have no thread of
// their own.
#pragma once

#include "utility/PropertyCollection.h"

#include <boost/signals2/signal.hpp>

#include <functional>
#include <memory>
#include <string>

namespace vormek::knx::cemi {
class Frame;
}

namespace vormek::services {

class ServicePort;

class Service : public utility::PropertyCollection
{
public:
    using Ptr = std::shared_ptr<Service>;
    // 0 a run started, 1 a finishing run found "service.cancel" set, 2 a run finished.
    using NotificationSignal = boost::signals2::signal<void(int)>;
    // Not emitted by any service of the SDK.
    using ProgressSignal = boost::signals2::signal<void(int, int, int)>;
    // Code and display text of each recorded error.
    using ErrorSignal = boost::signals2::signal<void(int, const std::string&)>;
    // The work of the base execute: takes the service and a result collection whose properties
    // are copied into the service afterwards.
    using ExecuteFunction = std::function<bool(Service&, utility::PropertyCollection&)>;

    enum Notification : int
    {
        Started = 0,
        Cancelled = 1,
        Finished = 2,
    };

    // The port may be empty; every operation that needs it then throws ServicePortNotSetException.
    explicit Service(std::shared_ptr<ServicePort> servicePort);
    ~Service() override;

    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // The run cycle; the result of finish. Throws what check or execute throw (after recording it).
    bool run();
    // The framing steps of run. A Poco::Exception inside is recorded and turned into false.
    bool start();
    bool finish();

    // Records an error (code 0 as 0x2000) in "service.error_code" and on the error signal; never throws.
    void setError(unsigned int code, const std::string& text);
    // Emits the notification signal; never throws.
    void notify(int state);

    // ServicePortNotSetException (0x2002) without port.
    ServicePort& getServicePort() const;
    std::shared_ptr<ServicePort> servicePortPtr() const;
    // "input.timeout" in milliseconds.
    unsigned int getTimeout() const;

    NotificationSignal& notificationSignal();
    ProgressSignal& progressSignal();
    ErrorSignal& errorSignal();
    ExecuteFunction& executeFunction();
    void setExecuteFunction(ExecuteFunction function);

    // Copies every "input." property of the source into the target, replacing its values, without
    // change signals; a child service takes its parent's target, time-out, hop count and mode so.
    static void copyInputs(const Service& source, Service& target);

    // Hooks of the cycle. onStart/onFinish store "service.start_timestamp"/"service.finish_timestamp".
    virtual bool onStart();
    virtual bool onFinish();
    // Completes a request telegram with the fields every service of its kind sets the same way
    // (here: the frame's defaults, then the hop count "input.hop_count"). Call it after setting
    // the APCI and payload, which it keeps.
    virtual void prepareFrame(knx::cemi::Frame& frame);
    // Checks the inputs; throws InvalidInputParameterException (0x2005). Nothing here.
    virtual void check();
    // The service's work; here: runs the execute function (false without one).
    virtual bool execute();

private:
    std::shared_ptr<ServicePort> _servicePort;
    NotificationSignal _notificationSignal;
    ProgressSignal _progressSignal;
    ErrorSignal _errorSignal;
    ExecuteFunction _executeFunction;
};

}  // namespace vormek::services
