/*
 * Runs the cycle every service shares and holds its state as properties. start resets the error
 * code and cancel flag, marks the service running, empties every output, emits Started and calls
 * onStart. check and execute run only if start succeeded. finish calls onFinish, emits Cancelled
 * when the cancel flag is set, then Finished, and clears the running flag. Every error passes
 * through setError; signals go through notify, which swallows listener exceptions.
 */
#include "services/Service.h"

#include "knx/cemi/Frame.h"
#include "services/ServiceKeys.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"

#include <Poco/Timestamp.h>

#include <vector>

namespace vormek::services {

Service::Service(std::shared_ptr<ServicePort> servicePort)
    : _servicePort(std::move(servicePort))
{
    // One timestamp serves both entries, so start and finish are equal until a run stores new
    // ones.
    const Poco::Timestamp now;
    setProperty(keys::ServiceType, std::string("Service"));
    setProperty(keys::ServiceRunning, false);
    setProperty(keys::ServiceCancel, false);
    setProperty(keys::ServiceStartTimestamp, now);
    setProperty(keys::ServiceFinishTimestamp, now);
    setProperty(keys::ServiceErrorCode, 0);
    setProperty(keys::InputTimeout, 1000U);
    setProperty(keys::InputHopCount, 6);
}

Service::~Service() = default;

bool Service::run()
{
    // When start fails, check and execute are skipped but finish still runs. Listeners get
    // Finished, the running flag is cleared and run returns onFinish's result.
    if (start()) {
        try {
            check();
        } catch (const Poco::Exception& e) {
            setError(static_cast<unsigned int>(e.code()), e.displayText());
            // Rethrowing here skips finish, so neither Finished nor Cancelled is emitted for this
            // run.
            throw;
        }
        try {
            // execute's boolean is not used; run's result is always finish's.
            execute();
        } catch (const Poco::Exception& e) {
            setError(static_cast<unsigned int>(e.code()), e.displayText());
            throw;
        }
    }
    return finish();
}

bool Service::start()
{
    try {
        setProperty(keys::ServiceErrorCode, 0);
        setProperty(keys::ServiceCancel, false);
        setProperty(keys::ServiceRunning, true);
        std::vector<std::string> outputs;
        // Emptying the outputs makes a getter throw instead of returning the previous run's
        // results.
        getKeys(keys::OutputPrefix, outputs);
        for (const auto& key : outputs)
            setProperty(key, Poco::Dynamic::Var());
        notify(Started);
        return onStart();
    } catch (const Poco::Exception& e) {
        setError(static_cast<unsigned int>(e.code()), e.displayText());
        return false;
    }
}

bool Service::finish()
{
    bool result = false;
    try {
        result = onFinish();
    } catch (const Poco::Exception& e) {
        setError(static_cast<unsigned int>(e.code()), e.displayText());
    }
    // start cleared the flag, so this sees only a cancel set during this run.
    if (getProperty(keys::ServiceCancel, false).convert<bool>())
        notify(Cancelled);
    notify(Finished);
    setProperty(keys::ServiceRunning, false);
    return result;
}

void Service::setError(unsigned int code, const std::string& text)
{
    try {
        // Mapping 0 to 0x2000 keeps an error code of 0 meaning no error.
        if (code == 0)
            code = 0x2000;
        setProperty(keys::ServiceErrorCode, code);
        // The catch-all keeps a throwing listener from escaping out of run's catch handlers.
        _errorSignal(static_cast<int>(code), text);
    } catch (...) {
    }
}

void Service::notify(int state)
{
    try {
        _notificationSignal(state);
    } catch (...) {
    }
}

ServicePort& Service::getServicePort() const
{
    if (!_servicePort)
        throw ServicePortNotSetException();
    return *_servicePort;
}

std::shared_ptr<ServicePort> Service::servicePortPtr() const
{
    return _servicePort;
}

unsigned int Service::getTimeout() const
{
    return getProperty(keys::InputTimeout).convert<unsigned int>();
}

Service::NotificationSignal& Service::notificationSignal()
{
    return _notificationSignal;
}

Service::ProgressSignal& Service::progressSignal()
{
    return _progressSignal;
}

Service::ErrorSignal& Service::errorSignal()
{
    return _errorSignal;
}

Service::ExecuteFunction& Service::executeFunction()
{
    return _executeFunction;
}

void Service::setExecuteFunction(ExecuteFunction function)
{
    _executeFunction = std::move(function);
}

void Service::copyInputs(const Service& source, Service& target)
{
    utility::PropertyCollection inputs;
    inputs.merge(keys::InputPrefix, std::string(), source, true);
    target.merge(inputs, true);
}

bool Service::onStart()
{
    setProperty(keys::ServiceStartTimestamp, Poco::Timestamp());
    return true;
}

bool Service::onFinish()
{
    setProperty(keys::ServiceFinishTimestamp, Poco::Timestamp());
    return true;
}

void Service::prepareFrame(knx::cemi::Frame& frame)
{
    frame.setDefaults();
    // The hop count is stored as an int (default 6) and narrowed here to the frame's byte.
    frame.setHopCount(static_cast<unsigned char>(getProperty(keys::InputHopCount).convert<int>()));
}

void Service::check()
{
}

bool Service::execute()
{
    if (!_executeFunction)
        return false;
    utility::PropertyCollection results;
    // The results are merged even when the function returns false.
    const bool result = _executeFunction(*this, results);
    merge(results, true);
    return result;
}

}  // namespace vormek::services
