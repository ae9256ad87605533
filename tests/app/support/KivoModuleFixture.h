// KivoModuleFixture: a maker's module (KivoModule profile) at address Target on an in-process
// ModuleBus, and the TargetDevice record of the configuration tool aimed at it. Tests of the read
// and write procedures set the profile first with setUpModule.
#pragma once

#include "app/device/TargetDevice.h"
#include "support/device/CemiLData.h"
#include "support/device/KivoModule.h"
#include "support/device/ModuleBus.h"
#include "support/device/ModuleServiceTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace talvo::test {

class KivoModuleFixture : public ::testing::Test
{
protected:
    KivoModuleFixture()
        : module(Target)
    {
        bus.attach(module);
        device.setIndividualAddress(Target);
    }

    void setUpModule(KivoProfile profile, unsigned short productionVersion = 0)
    {
        kivo = std::make_unique<KivoModule>(module, profile, productionVersion);
    }

    // How many requests with this APCI the module received.
    std::size_t received(unsigned short apci) const
    {
        std::size_t count = 0;
        for (const JournalEntry& entry : module.getJournal()) {
            const auto telegram = CemiLData::parse(entry.bytes);
            if (entry.received && telegram && tpdu::apciOf(telegram->tpdu) == apci)
                ++count;
        }
        return count;
    }

    // The module's answers with this APCI are lost on the line; it still carries out the requests.
    void loseAnswers(unsigned short apci)
    {
        Faults faults;
        faults.tamperAnswer = [apci](std::vector<unsigned char>& telegram) {
            const auto answer = CemiLData::parse(telegram);
            return !answer || tpdu::apciOf(answer->tpdu) != apci;
        };
        module.setFaults(faults);
    }

    // The module's answer to the next read of its serial number (and its repetitions) is lost on
    // the line.
    void loseNextSerialNumberAnswer()
    {
        Faults faults;
        faults.tamperAnswer = KivoModule::losingSerialNumberAnswer(1);
        module.setFaults(faults);
    }

    SimulatedModule module;
    ModuleBus bus;
    std::unique_ptr<KivoModule> kivo;
    talvo::TargetDevice device;
};

}  // namespace talvo::test
