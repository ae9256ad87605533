// One APDU for every frame class that the APDU frame factory builds, with the class it must get and
// its APCI in the form of the class's "apci"; the factory, tshark and fuzz seed tests share them.
#pragma once

#include <string>
#include <vector>

namespace talvo::test::knx {

struct ApduSample {
    std::string hex;
    std::string name;
    unsigned short apci;
};

// In APCI order; the classes that share an APCI each have their own sample.
const std::vector<ApduSample>& apduSamples();

}  // namespace talvo::test::knx
