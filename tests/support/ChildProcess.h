// Outside programs started by the tests (knxd, the peer namespace's placeholder process): started
// with their output in a log file, ended with the test process at the latest, and stopped by their
// process id only.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace talvo::test {

// A new empty log file "/tmp/<prefix>-XXXXXX" for a child's output; its path. std::runtime_error
// when it cannot be made. The caller removes it.
std::string makeLogFile(const std::string& prefix);

// Starts the program (argv[0], looked up on the PATH) with stdout and stderr in the log file (none:
// the test's own); it gets SIGTERM when the test process ends, or before, when the thread that
// started it ends (so start it from a thread that outlives it). std::runtime_error when it cannot.
pid_t spawnProcess(const std::vector<std::string>& argv, const std::string& logPath = {});

// A child whose standard input and output are pipes of the caller: `input` writes to its stdin,
// `output` reads its stdout (both closed on exec in every other child).
struct PipedProcess
{
    pid_t pid = -1;
    int input = -1;
    int output = -1;
};

// As spawnProcess, with stdin and stdout on pipes and stderr in the log file (none: the test's own).
PipedProcess spawnPipedProcess(const std::vector<std::string>& argv, const std::string& logPath = {});

// SIGTERM, then SIGKILL when it has not ended within 5 s; reaps it.
void terminateProcess(pid_t pid);

// True (and reaped) once the process has ended.
bool hasProcessEnded(pid_t pid);

// The last 2000 bytes of a log file.
std::string logTail(const std::string& logPath);

// Sends DESCRIPTION_REQUESTs from localAddress to server:port every 100 ms until one is answered,
// the process ends or 10 s pass; std::runtime_error (with the log's tail) in the last two cases.
void waitForDescriptionResponse(pid_t pid, const std::string& logPath, const std::string& localAddress,
                                const std::string& serverAddress, unsigned short port);

}  // namespace talvo::test
