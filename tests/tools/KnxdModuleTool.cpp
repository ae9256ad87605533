// A simulated module behind a KNXnet/IP server, as a process of its own, for looking at the program
// by hand: a 5A0 module with its security object attaches to the server as a tunnel client, prints
// the individual address the server gave it, and answers until the process gets SIGINT or SIGTERM.
//
//   talvo_knxd_module <server address> <server port>
//
// Like knxd itself, run it only inside the private test network namespace.
#include "support/device/KivoModule.h"
#include "support/device/KnxdModule.h"
#include "support/device/SimulatedModule.h"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <server address> <server port>\n", argv[0]);
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Blocked before any thread starts, so that every thread leaves them to the wait below.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    try {
        talvo::test::SimulatedModule module{0x1105};
        talvo::test::KivoModule kivo(module, talvo::test::KivoProfile::Module5A0);
        talvo::test::KnxdModule attachment(module, argv[1], static_cast<unsigned short>(std::atoi(argv[2])));
        const unsigned short address = attachment.address();
        std::printf("%d.%d.%d\n", address >> 12, (address >> 8) & 0x0F, address & 0xFF);
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stop, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
