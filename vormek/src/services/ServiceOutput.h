// ServiceOutput: the view through which the application reads a finished service's results. It
// holds one pointer to the service (it owns nothing and is copied freely; the service must outlive
// it); each service's own view derives from it and offers typed getters for its "output." keys:
//
//     class Output : public ServiceOutput {
//     public:
//         using ServiceOutput::ServiceOutput;
//         std::vector<unsigned char> getData() const { return get<std::vector<unsigned char>>("output.Data"); }
//     };
#pragma once

#include "services/Service.h"

#include <string>

namespace vormek::services {

class ServiceOutput
{
public:
    explicit ServiceOutput(const Service& service)
        : _service(&service)
    {
    }

    const Service& service() const { return *_service; }

    // The result stored under the key, extracted as exactly T: a missing or empty value throws
    // Poco::InvalidAccessException "Can not extract empty value.", a value of another type
    // Poco::BadCastException.
    template <typename T>
    T get(const std::string& key) const
    {
        const Poco::Dynamic::Var value = _service->getProperty(key, Poco::Dynamic::Var());
        return value.extract<T>();
    }

private:
    const Service* _service;
};

}  // namespace vormek::services
