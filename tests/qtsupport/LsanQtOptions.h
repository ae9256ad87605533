// LeakSanitizer options for the Qt programs among the tests: the suppressions list of what Qt's
// platform start-up keeps until exit (lsan-qt.supp, by function name) with full malloc stacks, so
// that an allocation is matched by the function that made it anywhere below it on its stack. Built into the program itself, it holds for every run, also the listing of
// tests at discovery, without an environment variable; LSAN_OPTIONS still overrides it. Include it
// in the source file that holds main (and nowhere else), with TALVO_QT_LSAN_SUPPRESSIONS defined.
#pragma once

extern "C" const char* __lsan_default_options()
{
    return "suppressions=" TALVO_QT_LSAN_SUPPRESSIONS ":fast_unwind_on_malloc=0:print_suppressions=0";
}
