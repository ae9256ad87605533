// Typed or pasted FDSK texts: the decoders may only refuse them with their own exceptions, and a text
// they accept must be exactly the code of what they returned (the 36 characters have no spare bits).
#include "algorithm/Base32.h"
#include "knxqr/FdskCode.h"

#include <Poco/Exception.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        vormek::algorithm::base32Decode(std::vector<char>(text.begin(), text.end()));
    } catch (const Poco::Exception&) {
    }
    for (bool human : {false, true}) {
        try {
            const auto [fdsk, serial] = human ? vormek::knxqr::decodeHumanReadable(text) : vormek::knxqr::decode(text);
            const std::string code = vormek::knxqr::encode(serial, fdsk);
            if (code != (human ? vormek::knxqr::removeSeparators(text, '-') : text))
                std::abort();
        } catch (const Poco::Exception&) {
        }
    }
    return 0;
}
