// talvo_module_behind_knxd <server address> <server port> [5A0|5B0|5B01]: a simulated module of the
// maker (a 5B0.1 with production version 0x0800 unless told otherwise) as a tunnel client of a
// KNXnet/IP server such as knxd, until SIGINT or SIGTERM. It prints the individual address the server
// gave it, to be typed into the program's module address. For using the program by hand inside a
// test network namespace.
#include "support/device/KivoModule.h"
#include "support/device/KnxdModule.h"
#include "support/device/SimulatedModule.h"

#include <Poco/Exception.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    using talvo::test::KivoProfile;
    const std::map<std::string, KivoProfile> profiles = {
        {"5A0", KivoProfile::Module5A0}, {"5B0", KivoProfile::Module5B0}, {"5B01", KivoProfile::Module5B01}};
    const auto profile = profiles.find(argc > 3 ? argv[3] : "5B01");
    if (argc < 3 || profile == profiles.end()) {
        std::fprintf(stderr, "usage: %s <server address> <server port> [5A0|5B0|5B01]\n", argv[0]);
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    try {
        talvo::test::SimulatedModule module(0x1105);
        talvo::test::KivoModule kivo(module, profile->second, 0x0800);
        talvo::test::KnxdModule attachment(module, argv[1], static_cast<unsigned short>(std::atoi(argv[2])));
        std::printf("module %u.%u.%u\n", attachment.address() >> 12, (attachment.address() >> 8) & 0x0F,
                    attachment.address() & 0xFF);
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stop, &signal);
    } catch (const Poco::Exception& e) {
        std::fprintf(stderr, "%s\n", e.displayText().c_str());
        return 1;
    }
    return 0;
}
