/*
 * Shared test helpers: a source path that the environment can override, shell commands run through
 * popen, and an independent check of KNXnet/IP datagrams by tshark. Datagrams are written as a hex
 * dump, and text2pcap turns the dump into a UDP capture in a temporary file. tshark then prints
 * the requested fields of each packet as one tab-separated line, and the lines are parsed back
 * into one map per datagram; every temporary file is removed again.
 */
#include "support/TestEnvironment.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace talvo::test {

std::string sourcePath(const std::string& relative)
{
    // The environment variable, when set, wins over the path compiled in as TALVO_SOURCE_DIR.
    const char* root = std::getenv("TALVO_SOURCE_DIR");
    return std::string(root != nullptr ? root : TALVO_SOURCE_DIR) + "/" + relative;
}

CommandResult runCommand(const std::string& commandLine)
{
    CommandResult result;
    // popen runs the line through the shell and reads only its standard output; standard error
    // goes wherever the process's own goes.
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run: " + commandLine);
    std::array<char, 4096> chunk{};
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        result.output.append(chunk.data(), got);
    const int status = ::pclose(pipe);
    // A command ended by a signal gets -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool hasProgram(const std::string& program)
{
    // command -v is a shell builtin; its output is discarded and only the exit code counts.
    return runCommand("command -v " + program + " >/dev/null 2>&1").exitCode == 0;
}

std::string toHex(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        // Each byte gives two digits, high nibble first: {0xAB, 0x01} gives "ab01".
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

std::map<std::string, std::string> tsharkFields(const std::vector<unsigned char>& datagram,
                                                const std::vector<std::string>& fields)
{
    // front is valid because tsharkFieldsOfEach throws unless it returns exactly one map per
    // datagram.
    return tsharkFieldsOfEach({datagram}, fields).front();
}

namespace {

// Runs the command line with the path of a capture of the datagrams appended, then removes the
// capture.
CommandResult runOnCapture(const std::vector<std::vector<unsigned char>>& datagrams, const std::string& commandLine)
{
    char capturePath[] = "/tmp/talvo-capture-XXXXXX";
    // mkstemp creates the file only to reserve a unique name; it is closed at once and text2pcap
    // writes the capture to that path.
    const int fd = ::mkstemp(capturePath);
    if (fd < 0)
        throw std::runtime_error("cannot create a temporary capture file");
    ::close(fd);
    CommandResult result;
    try {
        writeCapture(datagrams, capturePath);
        result = runCommand(commandLine + " " + capturePath);
    } catch (...) {
        ::unlink(capturePath);
        throw;
    }
    ::unlink(capturePath);
    return result;
}

}  // namespace

void writeCapture(const std::vector<std::vector<unsigned char>>& datagrams, const std::string& path)
{
    // text2pcap reads packets as offset-prefixed hex dumps; each offset 0000 starts a new packet.
    std::ostringstream dump;
    for (const auto& datagram : datagrams) {
        // A datagram {0x06, 0x10} becomes the line "0000 06 10".
        dump << "0000";
        for (unsigned char byte : datagram)
            dump << ' ' << toHex({byte});
        dump << '\n';
    }
    char dumpPath[] = "/tmp/talvo-tshark-XXXXXX";
    const int fd = ::mkstemp(dumpPath);
    if (fd < 0)
        throw std::runtime_error("cannot create a temporary file for text2pcap");
    const std::string text = dump.str();
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    // A short write leaves the default result, exit code -1, so it ends in the same exception as a
    // failing text2pcap.
    const CommandResult result =
        written ? runCommand(std::string("text2pcap -q -u 3671,3671 ") + dumpPath + " " + path + " 2>/dev/null")
                : CommandResult{};
    ::unlink(dumpPath);
    if (result.exitCode != 0)
        throw std::runtime_error("text2pcap failed");
}

std::vector<std::map<std::string, std::string>> tsharkFieldsOfEach(
    const std::vector<std::vector<unsigned char>>& datagrams, const std::vector<std::string>& fields)
{
    std::vector<std::string> all(fields);
    // Appended last, so the malformed flag is the last column of every line.
    all.push_back("_ws.malformed");

    std::ostringstream command;
    command << "tshark -T fields -E occurrence=a -E aggregator=, -E separator=/t";
    for (const auto& field : all)
        command << " -e " << field;
    // runOnCapture appends the capture path, which -r reads.
    command << " 2>/dev/null -r";
    const CommandResult result = runOnCapture(datagrams, command.str());
    if (result.exitCode != 0)
        throw std::runtime_error("tshark failed");

    std::vector<std::map<std::string, std::string>> rows;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> values;
        std::istringstream cells(line);
        // cell is fresh for each field, so a line with fewer cells leaves the missing fields
        // empty.
        for (const auto& field : all) {
            std::string cell;
            std::getline(cells, cell, '\t');
            values[field] = cell;
        }
        rows.push_back(std::move(values));
    }
    // tshark prints one line per packet; any other count would pair maps with the wrong datagrams.
    if (rows.size() != datagrams.size())
        throw std::runtime_error("tshark dissected " + std::to_string(rows.size()) + " of " +
                                 std::to_string(datagrams.size()) + " datagrams");
    return rows;
}

}  // namespace talvo::test
