// kivo_module_sim: one of the maker's modules (KivoModule on a SimulatedModule) behind a KNXnet/IP
// server, for using the program by hand against it, as a tunnel client of its own (KnxdModule):
//
//     kivo_module_sim <server address> <server port> [5A0|5B0|5B01 [production version]]
//
// It prints the individual address the server gave its tunnel and serves until SIGINT or SIGTERM.
// Answers can be slowed down with the environment variable KIVO_ANSWER_DELAY_MS; with KIVO_FIXED_KEYS=1
// the module refuses every new access key, with KIVO_LOSE_KEY_ANSWERS=1 it takes each one and its
// answer is lost on the line. With KIVO_REFUSE_FDSK=1 its security object refuses every FDSK write
// and lock with return code 0xF3 (command impossible) and keeps its FDSK. With KIVO_WRONG_ECHO=1 the
// FDSK commands, the production items and the new production key answer with a wrong echo; with
// KIVO_UNANSWERED_SERIAL_READ=<n> the answer to the nth read of the serial number (counted from 1: a
// read of the module, then the write's own read) is lost; with KIVO_REFUSE_SERIAL_READ=1 the module
// refuses every read of its serial number, and with KIVO_SERIAL_READ_ANSWER=<hex bytes> (00FA01, say)
// it answers every such read with those bytes. The module ends a connection that stays idle for 6 s.
// Run it only inside a private network namespace, like the server.
#include "support/HexBytes.h"
#include "support/device/CemiLData.h"
#include "support/device/KivoModule.h"
#include "support/device/KnxdModule.h"
#include "support/device/SimulatedModule.h"

#include "knx/AddressText.h"

#include <Poco/Exception.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

int main(int argc, char** argv)
{
    using namespace talvo::test;
    const std::map<std::string, KivoProfile> profiles{
        {"5A0", KivoProfile::Module5A0}, {"5B0", KivoProfile::Module5B0}, {"5B01", KivoProfile::Module5B01}};
    if (argc < 3 || (argc > 3 && !profiles.count(argv[3]))) {
        std::cerr << "usage: kivo_module_sim <server address> <server port> [5A0|5B0|5B01 [production version]]\n";
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    try {
        SimulatedModule module(0x1105);
        KivoModule kivo(module, argc > 3 ? profiles.at(argv[3]) : KivoProfile::Module5A0,
            argc > 4 ? static_cast<unsigned short>(std::stoul(argv[4], nullptr, 0)) : 0);
        if (const char* refuse = std::getenv("KIVO_REFUSE_FDSK"); refuse && std::string(refuse) == "1")
            kivo.setFdskReturnCode(0xF3);
        Faults faults;
        if (const char* delay = std::getenv("KIVO_ANSWER_DELAY_MS"))
            faults.answerDelay = std::chrono::milliseconds(std::stoul(delay));
        if (const char* lose = std::getenv("KIVO_LOSE_KEY_ANSWERS"); lose && std::string(lose) == "1") {
            // A_Key_Response (APCI 0x3D4) never leaves.
            faults.tamperAnswer = [](std::vector<unsigned char>& telegram) {
                const auto answer = CemiLData::parse(telegram);
                return !answer || tpdu::apciOf(answer->tpdu) != 0x3D4;
            };
        }
        if (const char* refuse = std::getenv("KIVO_REFUSE_SERIAL_READ"); refuse && std::string(refuse) == "1")
            faults.tamperAnswer = KivoModule::refusingSerialNumberReads(faults.tamperAnswer);
        if (const char* answer = std::getenv("KIVO_SERIAL_READ_ANSWER"))
            faults.tamperAnswer = KivoModule::answeringSerialNumberReadsWith(
                hexBytes(answer), faults.tamperAnswer);
        if (const char* nth = std::getenv("KIVO_UNANSWERED_SERIAL_READ"))
            faults.tamperAnswer = KivoModule::losingSerialNumberAnswer(std::stoul(nth), faults.tamperAnswer);
        module.setFaults(faults);
        if (const char* wrong = std::getenv("KIVO_WRONG_ECHO"))
            kivo.setWrongEcho(std::string(wrong) == "1");
        if (const char* fixed = std::getenv("KIVO_FIXED_KEYS"))
            module.setKeysFixed(std::string(fixed) == "1");
        const KnxdModule attachment(module, argv[1], static_cast<unsigned short>(std::stoul(argv[2])));
        std::cout << vormek::knx::formatIndividualAddressPlain(attachment.address()) << std::endl;
        int signal = 0;
        sigwait(&stop, &signal);
    } catch (const Poco::Exception& e) {
        std::cerr << e.displayText() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
