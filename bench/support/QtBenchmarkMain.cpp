// Entry point of the benchmarks of Qt widgets and models: one QApplication, on the offscreen platform
// unless QT_QPA_PLATFORM names another, then Google Benchmark. Built with the sanitizers, the short
// test run ignores what Qt's platform plugins keep until exit.
#ifdef TALVO_QT_LSAN_SUPPRESSIONS
#include "qtsupport/LsanQtOptions.h"
#endif

#include <QApplication>
#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
