// The one mapping between the SDK's property values (Poco::Dynamic::Var) and Qt variants, used by the
// property collection widget and the property editors: bool, unsigned 8/16/32-bit, float, double,
// byte strings (ByteVector.h) and colours (RGBType.h <-> QColor) keep their kind; other integers
// travel as a signed 32-bit Int, anything else as text. Conversion errors of the dynamic value
// (range, cast) pass to the caller. Any thread.
#pragma once

#include "core/ByteVector.h"
#include "core/RGBType.h"

#include <Poco/Dynamic/Var.h>

#include <QVariant>

namespace qcl {

QVariant toQVariant(const Poco::Dynamic::Var& value);
Poco::Dynamic::Var toVar(const QVariant& value);

}  // namespace qcl
