#include "support/TestEnvironment.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace talvo::test {

std::string sourcePath(const std::string& relative)
{
    const char* root = std::getenv("TALVO_SOURCE_DIR");
    if (root == nullptr)
        throw std::runtime_error("TALVO_SOURCE_DIR is not set; run the tests through ctest");
    return std::string(root) + "/" + relative;
}

CommandResult runCommand(const std::string& commandLine)
{
    CommandResult result;
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run: " + commandLine);
    std::array<char, 4096> chunk{};
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        result.output.append(chunk.data(), got);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool hasProgram(const std::string& program)
{
    return runCommand("command -v " + program + " >/dev/null 2>&1").exitCode == 0;
}

std::string toHex(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

std::map<std::string, std::string> tsharkFields(const std::vector<unsigned char>& datagram,
                                                const std::vector<std::string>& fields)
{
    std::vector<std::string> all(fields);
    all.push_back("_ws.malformed");
    std::ostringstream command;
    command << "printf '0000 ";
    for (unsigned char byte : datagram) {
        static const char digits[] = "0123456789abcdef";
        command << digits[byte >> 4] << digits[byte & 0x0F] << ' ';
    }
    command << "\\n' | text2pcap -q -u 3671,3671 - - 2>/dev/null | "
               "tshark -r - -T fields -E occurrence=a -E aggregator=, -E separator=/t";
    for (const auto& field : all)
        command << " -e " << field;
    command << " 2>/dev/null";
    const CommandResult result = runCommand(command.str());
    if (result.exitCode != 0)
        throw std::runtime_error("tshark failed on " + toHex(datagram));

    std::string line = result.output.substr(0, result.output.find('\n'));
    std::map<std::string, std::string> values;
    std::istringstream cells(line);
    for (const auto& field : all) {
        std::string cell;
        std::getline(cells, cell, '\t');
        values[field] = cell;
    }
    return values;
}

}  // namespace talvo::test
