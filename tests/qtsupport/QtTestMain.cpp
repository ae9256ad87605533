// Entry point of the test programs of the Qt components: one QApplication for all the tests of a
// program, on the offscreen platform unless QT_QPA_PLATFORM names another, then GoogleTest. The
// application object lives on the main thread, which runs every test. Sanitizer options for Qt's
// uninstrumented internals come with it (LsanQtOptions.h, TsanQtOptions.h).
#include "LsanQtOptions.h"
#include "TsanQtOptions.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
