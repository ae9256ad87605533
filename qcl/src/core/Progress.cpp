/*
 * Keeps, per thread, a chain of ProgressScope objects linked through _outer; reportProgress
 * reaches only the innermost one's receiver, and a destructor puts the enclosing scope back.
 */
#include "core/Progress.h"

namespace qcl {

namespace {

thread_local ProgressScope* innermost = nullptr;

}  // namespace

ProgressScope::ProgressScope(Receiver receiver) : _receiver(std::move(receiver)), _outer(innermost)
{
    innermost = this;
}

ProgressScope::~ProgressScope()
{
    innermost = _outer;
}

void reportProgress(qint64 done, qint64 total)
{
    if (innermost && innermost->_receiver)
        innermost->_receiver(done, total);
}

}  // namespace qcl
