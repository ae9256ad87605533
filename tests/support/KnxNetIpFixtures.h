// The KNXnet/IP answers of a real server (knxd), captured into tests/fixtures/knxnetip/knxd.hex by
// the capture script next to it, and the hex parsing the tests use for such bytes.
#pragma once

#include <string>
#include <vector>

namespace talvo::test {

// Two hex digits per byte, no separators.
std::vector<unsigned char> fromHex(const std::string& hex);

// One answer of knxd by its name in the fixture file.
std::vector<unsigned char> knxdAnswer(const std::string& name);

}  // namespace talvo::test
