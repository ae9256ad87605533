// ExtendedFunctionPropertyCommand: a command to a function property of an interface object named
// by object type and instance (A_FunctionPropertyExtCommand, answered by
// A_FunctionPropertyExtState_Response), with "input.Data" as the command parameters. The
// application drives the module's security object with it.
// "output.ReturnCode" and "output.Data" hold the answer; a return code of 0x60 or above is raised
// as the matching NegativeResponse exception (throwOnReturnCode) after they were stored. A command
// may change the device: a cancel once it went to the port is CancelledAfterWriteException, one
// that went out and learned nothing WriteOutcomeUnknownException.
#pragma once

#include "services/ExtendedPropertyExchange.h"

#include <memory>

namespace vormek::services {

class ExtendedFunctionPropertyCommand : public extended_property::FunctionPropertyService
{
public:
    using Ptr = std::shared_ptr<ExtendedFunctionPropertyCommand>;

    explicit ExtendedFunctionPropertyCommand(std::shared_ptr<ServicePort> port);

    void check() override;
    bool execute() override;
};

}  // namespace vormek::services
