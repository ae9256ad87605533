// Helpers every test area shares: where the sources are, running an outside program, and asking
// tshark to dissect a KNXnet/IP datagram as an independent decoder.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace talvo::test {

// Path of a file below the source tree (fixtures, scripts).
std::string sourcePath(const std::string& relative);

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output only
};

// Runs a shell command line and returns its standard output and exit code.
CommandResult runCommand(const std::string& commandLine);

// True when the named program is on the PATH.
bool hasProgram(const std::string& program);

// Lower-case hex without separators.
std::string toHex(const std::vector<unsigned char>& bytes);

// Writes the datagrams as UDP datagrams between ports 3671 into a capture file (text2pcap).
// std::runtime_error when text2pcap fails.
void writeCapture(const std::vector<std::vector<unsigned char>>& datagrams, const std::string& path);

// Wraps one UDP datagram between ports 3671 in a capture, lets tshark dissect it and returns, for
// each requested field, all its occurrences joined by ",". "_ws.malformed" is always added to the
// field list; its entry is non-empty when tshark found the datagram malformed.
std::map<std::string, std::string> tsharkFields(const std::vector<unsigned char>& datagram,
                                                const std::vector<std::string>& fields);

// The same for many datagrams in one tshark run (tshark takes about a second to start): one map per
// datagram, in the given order.
std::vector<std::map<std::string, std::string>> tsharkFieldsOfEach(
    const std::vector<std::vector<unsigned char>>& datagrams, const std::vector<std::string>& fields);

}  // namespace talvo::test
