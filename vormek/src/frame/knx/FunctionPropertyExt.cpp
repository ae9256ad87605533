/*
 * Supplies the layout-specific parts of the extended function property frames on top of
 * ExtendedPropertyFrame: where the request parameters, the return code and the response data lie,
 * and how each frame describes them. The two requests share describeRequest and differ only in the
 * name they pass. The response reads and describes its return code and data itself.
 */
#include "frame/knx/FunctionPropertyExt.h"

namespace vormek::frame::knx {

namespace {
// The request parameters and the return code both start right after the header at byte 7, and the
// response data follows the return code.
constexpr std::size_t RequestDataOffset = 7;
constexpr std::size_t ReturnCodeOffset = 7;
constexpr std::size_t ResponseDataOffset = 8;
}  // namespace

void FunctionPropertyExtRequest::setData(const Buffer& data) {
    setBuffer(RequestDataOffset, data);
}

void FunctionPropertyExtRequest::describeRequest(utility::PropertyCollection& target, const std::string& name) const {
    describeHeader(target, name);
    describeFieldWithin(target, "data", RequestDataOffset, [this] { return getBytesValue(RequestDataOffset); });
}

FunctionPropertyExtCommand::FunctionPropertyExtCommand() {
    init();
}

void FunctionPropertyExtCommand::toProperties(utility::PropertyCollection& target) const {
    describeRequest(target, "FunctionPropertyExtCommand");
}

FunctionPropertyExtStateRead::FunctionPropertyExtStateRead() {
    init();
}

void FunctionPropertyExtStateRead::toProperties(utility::PropertyCollection& target) const {
    describeRequest(target, "FunctionPropertyExtStateRead");
}

FunctionPropertyExtStateResponse::FunctionPropertyExtStateResponse() {
    init();
}

unsigned char FunctionPropertyExtStateResponse::getReturnCode() const {
    return getByte(ReturnCodeOffset);
}

Buffer FunctionPropertyExtStateResponse::getData() const {
    return getSubBuffer(ResponseDataOffset);
}

bool FunctionPropertyExtStateResponse::isAnswerTo(const ExtendedPropertyFrame& request) const {
    // Any exception from the getters, such as on a frame too short for its header, turns into
    // false instead of escaping.
    try {
        return isValid() && getApci() == apci && sameObjectAs(request) &&
               getPropertyId() == request.getPropertyId();
    } catch (...) {
        return false;
    }
}

void FunctionPropertyExtStateResponse::toProperties(utility::PropertyCollection& target) const {
    describeHeader(target, "FunctionPropertyExtStateResponse");
    describeFieldWithin(target, "return_code", ReturnCodeOffset + 1, [this] { return getReturnCode(); });
    describeFieldWithin(target, "data", ResponseDataOffset, [this] { return getBytesValue(ResponseDataOffset); });
}

}  // namespace vormek::frame::knx
