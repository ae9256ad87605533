/*
 * Holds the fixed serial, key and code samples the FDSK tests compare with, and turns their hex
 * into bytes. The vector is built once on the first call and returned by reference each time.
 * Tests pick entries 2 and 3 by index, so reordering changes what they check.
 */
#include "FdskSamples.h"

#include <boost/algorithm/hex.hpp>

#include <iterator>

namespace talvo::test::knxqr {

const std::vector<FdskSample>& fdskSamples()
{
    static const std::vector<FdskSample> samples = {
        {"000000000000", "00000000000000000000000000000000", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
        {"ffffffffffff", "ffffffffffffffffffffffffffffffff", "777777777777777777777777777777777777"},
        {"00fa12345678", "000102030405060708090a0b0c0d0e0f", "AD5BENCWPAAACAQDAQCQMBYIBEFAWDANBYH6"},
        {"0083a1b2c3d4", "d0c1b2a39485766758493a2b1c0d0eff", "ACB2DMWD2TIMDMVDSSCXMZ2YJE5CWHANB374"},
    };
    return samples;
}

std::vector<unsigned char> fromHex(const std::string& hex)
{
    std::vector<unsigned char> bytes;
    // boost's unhex accepts either case and throws on an odd number of digits or a non-hex
    // character, so no partial result is returned.
    boost::algorithm::unhex(hex.begin(), hex.end(), std::back_inserter(bytes));
    return bytes;
}

}  // namespace talvo::test::knxqr
