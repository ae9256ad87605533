// The failures of a child service that end a procedure as themselves, whatever fallback the
// procedure has for a failed read: a cancel, the port closed or the service port gone, and the
// transport connection to the device lost or not to be had. They say nothing about the device, so
// no procedure takes them for a device that lacks what it read (the device identity procedure, the
// programming-mode switch). Every other failure of a read (the device's refusal, no answer in time,
// an answer that cannot be one) is the device's, and the procedures' fallbacks take it.
#pragma once

#include <Poco/Exception.h>

namespace vormek::services {

bool isInterruption(const Poco::Exception& failure);

}  // namespace vormek::services
