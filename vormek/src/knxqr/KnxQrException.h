// Exceptions of the FDSK code (FdskCode.h): a wrong text length or a checksum mismatch. Their texts
// never carry the code or the key, which are secrets.
#pragma once

#include <Poco/Exception.h>

namespace vormek::knxqr {

POCO_DECLARE_EXCEPTION(, KnxQrException, Poco::Exception)
POCO_DECLARE_EXCEPTION_CODE(, ChecksumException, KnxQrException, 0x100001)
POCO_DECLARE_EXCEPTION(, InvalidParamException, KnxQrException)
POCO_DECLARE_EXCEPTION_CODE(, InvalidQRException, InvalidParamException, 0x100104)
POCO_DECLARE_EXCEPTION_CODE(, InvalidQRHumanException, InvalidParamException, 0x100103)

}  // namespace vormek::knxqr
