// Progress: how far a long operation of the GUI thread is, for a busy indication that shows it while
// the thread runs no events (the operation's objects are mid-change). The work reports as it goes,
// wherever it is (a file copy, SQLite's progress handler of a connection), and the innermost
// ProgressScope of the reporting thread hands the report to its receiver. A report on a thread
// without a scope goes nowhere and costs a test. Per thread; no locks.
#pragma once

#include <QtGlobal>

#include <functional>

namespace qcl {

class ProgressScope
{
public:
    // done of total; total 0 when the work only tells that it goes on. The receiver is called inside
    // the work and must not throw.
    using Receiver = std::function<void(qint64 done, qint64 total)>;

    explicit ProgressScope(Receiver receiver);
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
    ~ProgressScope();

private:
    friend void reportProgress(qint64 done, qint64 total);

    Receiver _receiver;
    ProgressScope* _outer;
};

void reportProgress(qint64 done, qint64 total);

}  // namespace qcl
