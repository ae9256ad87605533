// Entry point of the test programs of the Qt components: one QApplication for all the tests of a
// program, on the offscreen platform unless QT_QPA_PLATFORM names another, then GoogleTest. The
// application object lives on the main thread, which runs every test. Sanitizer options for Qt's
// uninstrumented internals come with it (LsanQtOptions.h, TsanQtOptions.h). CTest runs these
// programs once per suite (cmake/TalvoGTestSuites.cmake), so the tests of a suite share the process;
// a run whose every test skipped exits with SkipExitCode, which CTest reports as skipped.
#include "LsanQtOptions.h"
#include "TsanQtOptions.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// TALVO_SKIP_EXIT_CODE in cmake/TalvoGTestSuites.cmake.
constexpr int SkipExitCode = 77;

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    const int result = RUN_ALL_TESTS();
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (result == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0)
        return SkipExitCode;
    return result;
}
