// Spawn to first expose of the main window: the program's twin is started with posix_spawn and the
// time runs until it reports its first expose on its standard output; its settings go to a folder
// of the benchmark's own. Offscreen, and on the xcb platform under an Xvfb of the benchmark's own.
// Each run reports the median of its spawns (target: under 0.5 s).
#include "support/Xvfb.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const std::string ConfigFolder = "/tmp/talvo-start-bench";

// Seconds from spawn to the twin's "exposed" line; negative when it never came.
double spawnToExpose(const std::vector<std::string>& environment)
{
    int out[2];
    if (::pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> env;
    for (const std::string& entry : environment)
        env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(TALVO_START_TWIN), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, TALVO_START_TWIN, &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    double seconds = -1;
    if (spawned == 0) {
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        if (line == "exposed")
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ::waitpid(pid, nullptr, 0);
    }
    ::close(out[0]);
    return seconds;
}

std::vector<std::string> baseEnvironment()
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("QT_QPA_PLATFORM=", 0) != 0
            && text.rfind("XDG_CONFIG_HOME=", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back("XDG_CONFIG_HOME=" + ConfigFolder);
    return environment;
}

void measure(benchmark::State& state, const std::vector<std::string>& environment)
{
    std::vector<double> samples;
    for (auto _ : state) {
        const double seconds = spawnToExpose(environment);
        if (seconds < 0) {
            state.SkipWithError("the twin did not report an expose");
            return;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_s"] = samples[samples.size() / 2];
}

void SpawnToFirstExposeOffscreen(benchmark::State& state)
{
    std::vector<std::string> environment = baseEnvironment();
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    measure(state, environment);
}
BENCHMARK(SpawnToFirstExposeOffscreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

void SpawnToFirstExposeXvfb(benchmark::State& state)
{
    static talvo::test::Xvfb server;
    if (server.display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    std::vector<std::string> environment = baseEnvironment();
    environment.push_back("QT_QPA_PLATFORM=xcb");
    environment.push_back("DISPLAY=" + server.display());
    measure(state, environment);
}
BENCHMARK(SpawnToFirstExposeXvfb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
