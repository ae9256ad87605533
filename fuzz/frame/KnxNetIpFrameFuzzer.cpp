// Arbitrary bytes as a received KNXnet/IP datagram: validation, the typed body, every walk over
// its structures and the description may throw the frame exceptions, but must never crash, hang
// or read outside the bytes.
#include "frame/FrameException.h"
#include "frame/knxnetip/DescriptionResponseBody.h"
#include "frame/knxnetip/ExtendedSearchResponseBody.h"
#include "frame/knxnetip/Frame.h"
#include "frame/knxnetip/TunnelingFeatureBody.h"
#include "utility/PropertyCollection.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace vormek::frame;
using namespace vormek::frame::knxnetip;

namespace {

// Runs the read and swallows only a FrameException; any other exception leaves
// LLVMFuzzerTestOneInput uncaught, which ends the run.
template <class Read>
void tolerate(Read read) {
    try {
        read();
    } catch (const FrameException&) {
    }
}

// Each block is read as a supported-services block and as a tunnelling-information block whatever
// its real type, so both walks meet bytes of a foreign layout. The description is made outside
// tolerate, so it must not throw at all.
void walkBlocks(const DIB& dib) {
    tolerate([&] { SupportedServicesDIB(const_cast<unsigned char*>(dib.getData()), dib.getSize(), true).getServiceFamilies(); });
    tolerate([&] { TunnellingInformationDIB(const_cast<unsigned char*>(dib.getData()), dib.getSize(), true).getTunnellingSlots(); });
    vormek::utility::PropertyCollection properties;
    dib.toProperties(properties);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KnxNetIpFrame frame;
    // The frame takes a vector built from the input, so later reads use that vector rather than
    // the fuzzer's buffer.
    frame.assign(std::vector<unsigned char>(data, data + size));

    vormek::utility::PropertyCollection properties;
    // The frame is described before validation, so the description must cope with bytes that
    // isValid would refuse.
    frame.toProperties(properties);
    tolerate([&] { frame.isValid(); });
    tolerate([&] { frame.createBody(); });

    // The body is read as each of three body types regardless of the service type. Each getter has
    // its own tolerate, so one refused getter does not skip the rest; a throwing constructor skips
    // its whole group.
    tolerate([&] {
        const DescriptionResponseBody description(frame.getBody());
        tolerate([&] { description.getDeviceInformationDib().getFriendlyName(); });
        tolerate([&] { description.getSupportedServicesDib().getServiceFamilies(); });
        tolerate([&] { description.getOtherDibs(); });
    });
    tolerate([&] {
        const ExtendedSearchResponseBody extended(frame.getBody());
        for (const DIB& dib : extended.getDibs())
            walkBlocks(dib);
        tolerate([&] { extended.findDeviceInformationDib(); });
        tolerate([&] {
            // The tunnelling slots are read only when the search returned such a block.
            if (const auto tunnelling = extended.findTunnellingInformationDib())
                tunnelling->getTunnellingSlots();
        });
    });
    tolerate([&] {
        TunnelingFeatureBody feature;
        feature.assign(frame.getBody());
        tolerate([&] { feature.getConnectionHeader().getSequenceCounter(); });
        tolerate([&] { feature.getFeatureValue(); });
    });
    return 0;
}
