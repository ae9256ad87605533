// ThreadSanitizer suppressions for the Qt programs among the tests. Debian's Qt is not
// instrumented: ThreadSanitizer sees none of QtCore's loads, stores, locks and atomic counters, only
// its calls of the memory functions (malloc, free, memcpy, memmove ...), which it checks as
// accesses of the calling thread. So the queue of posted events looks like a race: the sending
// thread allocates the event and grows the thread's event list under Qt's lock, the receiving
// thread moves the list and frees the event. The one line below leaves out exactly those calls of
// the memory functions made by QtCore itself, which makes QtCore as invisible to ThreadSanitizer as
// the rest of it already is; it has to name the library, as the code that moves the event list has
// no symbol in Debian's QtCore for a narrower rule to name.
//
// Everything compiled here stays checked, also when QtCore calls it: the slots and lambdas Qt runs,
// Qt's inline templates (slot objects, implicit sharing's counters), and our hand-overs. A call
// handed to an object's thread (qcl/src/core/ObjectThreadCall.h) shows ThreadSanitizer its own
// order of storing, running and destroying the call, so no stack through callOnObjectThread or Qt's
// invokeMethod is left out: a race in a call that runs at once on its own thread is reported.
// tests/qcl/core/ObjectThreadCallTest.cpp checks both sides.
//
// Include it in the source file that holds main (and nowhere else); without ThreadSanitizer the
// function is never called.
#pragma once

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt5Core.so.5\n";
}
