/*
 * Gives the KnxQr exceptions declared in the header their bodies and display names.
 * ChecksumException and InvalidParamException derive from KnxQrException, and both length
 * exceptions derive from InvalidParamException, so a catch of InvalidParamException also takes the
 * wrong-length cases.
 */
#include "knxqr/KnxQrException.h"

#include <typeinfo>

namespace vormek::knxqr {

POCO_IMPLEMENT_EXCEPTION(KnxQrException, Poco::Exception, "vormekKnxQr exception")
POCO_IMPLEMENT_EXCEPTION(ChecksumException, KnxQrException, "KnxQr checksum exception")
POCO_IMPLEMENT_EXCEPTION(InvalidParamException, KnxQrException, "KnxQr invalid parameter exception")
POCO_IMPLEMENT_EXCEPTION(InvalidQRException, InvalidParamException, "KnxQr invalid QR exception")
POCO_IMPLEMENT_EXCEPTION(InvalidQRHumanException, InvalidParamException,
                         "KnxQr invalid human readable QR exception")

}  // namespace vormek::knxqr
