/*
 * Looks up one captured knxd answer by name in the fixture file and turns its hex field into
 * bytes. knxdAnswer reads the file line by line and hands the second field of the first line whose
 * first field equals the name to fromHex.
 */
#include "support/KnxNetIpFixtures.h"

#include "support/TestEnvironment.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace talvo::test {

std::vector<unsigned char> fromHex(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        throw std::invalid_argument("odd hex text: " + hex);
    std::vector<unsigned char> bytes;
    // Each two characters make one byte: "0610" gives 0x06, then 0x10.
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::vector<unsigned char> knxdAnswer(const std::string& name)
{
    const std::string path = sourcePath("tests/fixtures/knxnetip/knxd.hex");
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string key;
        std::string hex;
        // A line with fewer than two fields, a blank one for instance, fails the extraction and is
        // passed over; the first matching line wins.
        if (fields >> key >> hex && key == name)
            return fromHex(hex);
    }
    throw std::runtime_error("no answer '" + name + "' in " + path);
}

}  // namespace talvo::test
