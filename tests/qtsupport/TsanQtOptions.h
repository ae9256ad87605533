// ThreadSanitizer suppressions for the Qt programs among the tests. Debian's Qt is not
// instrumented, so a signal queued from another thread looks like a race: Qt allocates the posted
// call event on the sending thread and the receiving thread unpacks and frees it, with the
// hand-over under Qt's own lock, which ThreadSanitizer cannot see. So is a call handed to an
// object's thread (qcl/src/core/ObjectThreadCall.h): the sending thread writes the call, the
// receiving one runs and frees it, or the sender frees it when it drops the last reference after
// the run (Qt's counter). Left out are memory functions called from inside QtCore, the unpacking
// of a queued call's arguments, and every stack that passes through callOnObjectThread or Qt's
// invokeMethod: that also leaves out what a call run at once on its own thread touches, so the
// code behind those calls is checked by the SDK's own tests only. Include it in the source file
// that holds main (and nowhere else); without ThreadSanitizer the function is never called.
#pragma once

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt5Core.so.5\n"
           "race_top:QtPrivate::FunctorCall\n"
           "race:callOnObjectThread\n"
           "race:QMetaObject::invokeMethodImpl\n";
}
