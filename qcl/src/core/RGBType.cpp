/*
 * Supplies the conversions of the RGBType holder that a Poco::Dynamic::Var calls: the text form,
 * and for each numeric, boolean, character and date target an override that throws.
 */
#include "core/RGBType.h"

#include <Poco/Exception.h>

#include <fmt/format.h>

namespace Poco::Dynamic {

void VarHolderImpl<qcl::RGBType>::convert(std::string& text) const
{
    // The channels print as numbers, e.g. red 10, green 20, blue 30 gives "10 , 20, 30".
    text = fmt::format("{} , {}, {}", _value.red, _value.green, _value.blue);
}

// Defines one convert override per target type; name is the literal that completes the exception
// message.
#define QCL_RGB_REFUSES(Target, name)                                  \
    void VarHolderImpl<qcl::RGBType>::convert(Target&) const           \
    {                                                                  \
        throw Poco::BadCastException("RGBType -> " name);              \
    }

QCL_RGB_REFUSES(Int8, "Int8")
QCL_RGB_REFUSES(Int16, "Int16")
QCL_RGB_REFUSES(Int32, "Int32")
QCL_RGB_REFUSES(Int64, "Int64")
QCL_RGB_REFUSES(UInt8, "UInt8")
QCL_RGB_REFUSES(UInt16, "UInt16")
QCL_RGB_REFUSES(UInt32, "UInt32")
QCL_RGB_REFUSES(UInt64, "UInt64")
QCL_RGB_REFUSES(bool, "bool")
QCL_RGB_REFUSES(float, "float")
QCL_RGB_REFUSES(double, "double")
QCL_RGB_REFUSES(char, "char")
QCL_RGB_REFUSES(DateTime, "DateTime")
QCL_RGB_REFUSES(LocalDateTime, "LocalDateTime")
QCL_RGB_REFUSES(Timestamp, "Timestamp")

#undef QCL_RGB_REFUSES

}  // namespace Poco::Dynamic
