/*
 * Turns the error code in the first data byte of a negative property confirmation into text.
 */
#include "knx/cemi/M_Prop.h"

#include "describe/PropertyErrorTexts.h"

#include <Poco/Exception.h>

namespace vormek::knx::cemi {

std::string M_Prop::getNegativeResponseText() const
{
    // Only a zero element count marks a negative response.
    if (!isNegativeResponse())
        throw Poco::Exception("Frame is not a negative response");
    if (getPayload().empty())
        throw Poco::Exception("Invalid Data Buffer");
    return getPropertyErrorText(getPayload().front());
}

}  // namespace vormek::knx::cemi
