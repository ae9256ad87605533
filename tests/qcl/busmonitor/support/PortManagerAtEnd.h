// Test tool: the process-wide port manager, which the bus monitor page's capture selection uses, is
// shut down once at the end of the test program, before the application object goes. A test that
// gives the manager ports calls this first; later calls do nothing.
#pragma once

#include "vormek/access/connection/MultiAccessPortManager.h"

#include <gtest/gtest.h>

namespace talvo::test {

inline void shutDownPortManagerAtEnd()
{
    class Shutdown : public ::testing::Environment
    {
    public:
        void TearDown() override { qcl::MultiAccessPortManager::instance()->shutdown(); }
    };
    static const bool once = [] {
        ::testing::AddGlobalTestEnvironment(new Shutdown);
        return true;
    }();
    (void)once;
}

}  // namespace talvo::test
