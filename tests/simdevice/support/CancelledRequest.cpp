/*
 * Races a connection-oriented device descriptor read against the service port's cancel: the read
 * runs on an async thread while this thread sleeps for the delay, then cancels and takes the
 * read's code from the future.
 */
#include "CancelledRequest.h"

#include "services/DeviceDescriptorType0Read.h"
#include "services/ServicesException.h"

#include <future>
#include <thread>

namespace talvo::test {

int cancelDescriptorReadAfter(const vormek::services::ServicePort::Ptr& port, unsigned short device,
    std::chrono::microseconds delay)
{
    namespace services = vormek::services;
    services::DeviceDescriptorType0Read read(port);
    read.setConnectionOriented(true);
    auto outcome = std::async(std::launch::async, [&]() -> int {
        try {
            read.call(device);
            return 0;
        } catch (const services::ServicesException& e) {
            return e.code();
        }
    });
    std::this_thread::sleep_for(delay);
    port->cancel();
    const int code = outcome.get();
    try {
        // A zero wait throws if a cancel is still pending and so consumes it; otherwise it returns
        // at once.
        port->waitCancellable(0);
    } catch (const services::OperationCancelledException&) {
    }
    return code;
}

}  // namespace talvo::test
