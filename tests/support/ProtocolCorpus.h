// The recorded frames of every protocol the telegram description knows, each with the protocol
// name it is recorded under: the KNXnet/IP datagrams of the shared corpus (FrameCorpus.h) and the
// frames of the other protocols (tests/fixtures/describe/protocol-frames.hex, "<name> <protocol id>
// <hex>" a line). Header only, for the description tests and the benchmark.
#pragma once

#include "support/FrameCorpus.h"

#include <sstream>

namespace talvo::test {

struct ProtocolFrame {
    std::string name;
    std::string protocol;
    std::vector<unsigned char> bytes;
};

// The name under which frames of the protocol id are recorded.
inline std::string protocolNameOf(int protocolId)
{
    static const char* const names[] = {"",         "knx",  "KNXnet/IP", "usb",           "stack_rpc",
                                        "kivo.tcp", "kivo", "ft12",      "Yt KIVOnet/IP", "kivo.host_security"};
    if (protocolId < 1 || protocolId > 9)
        throw std::runtime_error("no protocol id " + std::to_string(protocolId));
    return names[protocolId];
}

inline std::vector<ProtocolFrame> readProtocolCorpus(const std::string& sourceDir)
{
    std::vector<ProtocolFrame> frames;
    for (CorpusFrame& datagram : readDescribeCorpus(sourceDir))
        frames.push_back({datagram.name, "KNXnet/IP", std::move(datagram.datagram)});
    const std::string path = sourceDir + "/tests/fixtures/describe/protocol-frames.hex";
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("missing corpus " + path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        ProtocolFrame frame;
        int protocolId = 0;
        if (!(words >> frame.name) || frame.name[0] == '#')
            continue;
        if (!(words >> protocolId))
            throw std::runtime_error("no protocol id in " + path + ": " + line);
        frame.protocol = protocolNameOf(protocolId);
        std::string octet;
        while (words >> octet) {
            if (octet.size() != 2 || !std::isxdigit(static_cast<unsigned char>(octet[0])) ||
                !std::isxdigit(static_cast<unsigned char>(octet[1])))
                throw std::runtime_error("not a hex frame in " + path + ": " + line);
            frame.bytes.push_back(static_cast<unsigned char>(std::stoi(octet, nullptr, 16)));
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace talvo::test
