// ExtendedFunctionPropertyStateRead: the state of a function property of an interface object named
// by object type and instance (A_FunctionPropertyExtState_Read, answered by
// A_FunctionPropertyExtState_Response), with "input.Data" as the query parameters.
// "output.ReturnCode" and "output.Data" hold the answer; a return code of 0x60 or above is raised
// as the matching NegativeResponse exception (throwOnReturnCode) after they were stored.
#pragma once

#include "services/ExtendedPropertyExchange.h"

#include <memory>

namespace vormek::services {

class ExtendedFunctionPropertyStateRead : public extended_property::FunctionPropertyService
{
public:
    using Ptr = std::shared_ptr<ExtendedFunctionPropertyStateRead>;

    explicit ExtendedFunctionPropertyStateRead(std::shared_ptr<ServicePort> port);

    void check() override;
    bool execute() override;
};

}  // namespace vormek::services
