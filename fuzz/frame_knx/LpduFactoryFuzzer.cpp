// Arbitrary bytes as a cEMI L_Data telegram, as an APDU for the frame factory (described, set to
// its defaults with init and described again) and as a received answer to the extended property
// requests. The seeds in corpus/ hold one APDU of each class the factory builds. Only the frame
// exceptions may come out, and only where the frames document them; anything else escapes and stops
// the fuzzer.
#include "frame/AbstractProtocolFrame.h"
#include "frame/FrameException.h"
#include "frame/knx/ApciLookup.h"
#include "frame/knx/Factory.h"
#include "frame/knx/FunctionPropertyExt.h"
#include "frame/knx/LPDU.h"
#include "frame/knx/PropertyExtDescription.h"
#include "frame/knx/PropertyExtValue.h"
#include "utility/PropertyCollection.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace vormek::frame;
using namespace vormek::frame::knx;
using vormek::utility::PropertyCollection;

namespace {

void takeApartAsTelegram(const std::uint8_t* data, std::size_t size) {
    LPDU lpdu(data, size, true);
    lpdu.isValid();
    const bool hasApdu = lpdu.hasApdu();
    try {
        lpdu.getControlField1().getSystemBroadcastFlag();
    } catch (const OutOfBoundsException&) {
    }
    try {
        lpdu.getApdu(false);
    } catch (const OutOfBoundsException&) {
    }
    if (hasApdu)
        getApci(lpdu);
    const Buffer::Ptr apdu = Factory::createFromLpdu(lpdu, false);
    if (hasApdu != static_cast<bool>(apdu))
        std::abort();
    PropertyCollection properties;
    try {
        lpdu.toProperties(properties);
    } catch (const OutOfBoundsException&) {
    }
}

void describeAsApdu(const std::uint8_t* data, std::size_t size) {
    const Buffer view(const_cast<std::uint8_t*>(data), size, true);
    if (size < 2) {
        try {
            Factory::create(view, false);
        } catch (const BufferTooSmallException&) {
            return;
        }
        std::abort();
    }
    for (bool copy : {false, true}) {
        const Buffer::Ptr frame = Factory::create(view, copy);
        PropertyCollection properties;
        frame->toProperties(properties);
        // init writes into the frame's own copy, never into the input it views.
        if (auto* typed = dynamic_cast<AbstractProtocolFrame*>(frame.get())) {
            typed->init();
            typed->toProperties(properties);
        }
    }
}

template <typename Response, typename Request>
void matchAsAnswer(const std::vector<unsigned char>& bytes, const Request& request) {
    Response response;
    response.assign(bytes);
    response.isAnswerTo(request);
    PropertyCollection properties;
    response.toProperties(properties);
}

void matchAsAnswers(const std::uint8_t* data, std::size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    matchAsAnswer<FunctionPropertyExtStateResponse>(bytes, FunctionPropertyExtCommand());
    matchAsAnswer<PropertyExtDescriptionResponse>(bytes, PropertyExtDescriptionRead());
    matchAsAnswer<PropertyExtValueResponse>(bytes, PropertyExtValueRead());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    takeApartAsTelegram(data, size);
    describeAsApdu(data, size);
    matchAsAnswers(data, size);
    return 0;
}
