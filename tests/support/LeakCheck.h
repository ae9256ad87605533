// Whether the build runs LeakSanitizer, so that a test can ask it for a leak check on the spot:
// TALVO_LEAK_CHECK is defined, and the interface is included, in AddressSanitizer builds. gcc says so
// by a macro, clang by a feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TALVO_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVO_LEAK_CHECK 1
#endif
#endif

#ifdef TALVO_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif
