// The corpus of recorded frames that the description tests and the description benchmark share:
// tests/fixtures/describe/frames.hex with knxd's captured answers, tests/fixtures/knxnetip/knxd.hex
// (fuzz/make-seeds.py makes fuzzer seeds from the same files). Every entry is a whole KNXnet/IP
// datagram: lines that hold a cEMI message alone are wrapped in a tunnelling or
// device-configuration request here. Header only, so that programs without the test framework can
// read the corpus too.
#pragma once

#include <cctype>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvo::test {

struct CorpusFrame {
    std::string name;
    std::vector<unsigned char> datagram;
};

// The cEMI message in a KNXnet/IP request of the service type: channel 1, sequence counter 0.
inline std::vector<unsigned char> wrapCemi(unsigned short serviceType, const std::vector<unsigned char>& cemi)
{
    const std::size_t length = 10 + cemi.size();
    std::vector<unsigned char> datagram{0x06, 0x10, static_cast<unsigned char>(serviceType >> 8),
                                        static_cast<unsigned char>(serviceType & 0xFF),
                                        static_cast<unsigned char>(length >> 8),
                                        static_cast<unsigned char>(length & 0xFF), 0x04, 0x01, 0x00, 0x00};
    datagram.insert(datagram.end(), cemi.begin(), cemi.end());
    return datagram;
}

// Reads "<name> <hex>", "<name> tunnel <hex>" and "<name> config <hex>" lines; blank lines and
// lines starting with '#' are skipped.
inline std::vector<CorpusFrame> readFrameCorpus(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("missing corpus " + path);
    std::vector<CorpusFrame> frames;
    std::string line;
    while (std::getline(in, line)) {
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::size_t end = line.find_first_of(" \t", start);
        CorpusFrame frame{line.substr(start, end - start), {}};
        std::string rest = end == std::string::npos ? std::string() : line.substr(end);
        unsigned short wrapper = 0;
        const std::size_t word = rest.find_first_not_of(" \t");
        if (word != std::string::npos && rest.compare(word, 6, "tunnel") == 0) {
            wrapper = 0x0420;
            rest = rest.substr(word + 6);
        } else if (word != std::string::npos && rest.compare(word, 6, "config") == 0) {
            wrapper = 0x0310;
            rest = rest.substr(word + 6);
        }
        std::string digits;
        for (char c : rest) {
            if (std::isxdigit(static_cast<unsigned char>(c)))
                digits.push_back(c);
            else if (c != ' ' && c != '\t' && c != '\r')
                throw std::runtime_error("not a hex frame in " + path + ": " + line);
        }
        if (digits.empty() || digits.size() % 2 != 0)
            throw std::runtime_error("odd or empty hex frame in " + path + ": " + line);
        for (std::size_t i = 0; i < digits.size(); i += 2)
            frame.datagram.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
        if (wrapper != 0)
            frame.datagram = wrapCemi(wrapper, frame.datagram);
        frames.push_back(std::move(frame));
    }
    return frames;
}

// The whole corpus below the source folder: our recorded frames, then knxd's answers.
inline std::vector<CorpusFrame> readDescribeCorpus(const std::string& sourceDir)
{
    std::vector<CorpusFrame> frames = readFrameCorpus(sourceDir + "/tests/fixtures/describe/frames.hex");
    for (CorpusFrame& frame : readFrameCorpus(sourceDir + "/tests/fixtures/knxnetip/knxd.hex"))
        frames.push_back(std::move(frame));
    return frames;
}

}  // namespace talvo::test
