/*
 * Hands telegram rows from the delivering threads to the intake thread and numbers them, with
 * every step under the one mutex. push and skip add rows or count used-up numbers; take gives the
 * intake thread the oldest row and works out its number from the skips stored with it; finish
 * takes the row off the backlog. restart, continueAfter and stop reset or end the numbering and
 * the queue.
 */
#include "vormek/access/busmonitor/TelegramIntake.h"

#include <utility>

namespace qcl {

TelegramIntake::TelegramIntake(std::size_t capacity) : _capacity(capacity) {}

std::uint64_t TelegramIntake::recording() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _recording;
}

TelegramIntake::Pushed TelegramIntake::push(RowPtr row, std::uint64_t recording)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // A row whose delivery began before a restart is dropped without using a number of the new
        // recording.
        if (recording != _recording)
            return Pushed::Dropped;
        if (_queue.size() >= _capacity) {
            // _skipped grows too, so the next queued row's number jumps past the lost telegram.
            ++_lost;
            ++_skipped;
            return Pushed::Lost;
        }
        // The skips since the previous row go with this row and the count starts again from zero,
        // so take can number it without looking at other rows.
        _queue.push_back({std::move(row), recording, std::exchange(_skipped, 0)});
        updateBacklog();
        // The notify comes after the lock is released, and only when the intake thread sleeps, so
        // a busy intake costs the delivering thread no wake-up.
        wake = std::exchange(_sleeping, false);
    }
    if (wake)
        _ready.notify_one();
    return Pushed::Queued;
}

void TelegramIntake::skip(std::uint64_t recording)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (recording == _recording)
        ++_skipped;
}

bool TelegramIntake::waitForRow()
{
    std::unique_lock<std::mutex> lock(_mutex);
    // Looping guards against spurious wake-ups; a stop ends the wait even with rows queued.
    while (_queue.empty() && !_stopped) {
        _sleeping = true;
        _ready.wait(lock);
    }
    _sleeping = false;
    return !_stopped;
}

bool TelegramIntake::take(Taken& taken)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_queue.empty())
        return false;
    Queued& next = _queue.front();
    // For example, with _lastNumber 5 and two telegrams lost before this row, skippedBefore is 2
    // and the row gets number 8.
    _lastNumber += next.skippedBefore + 1;
    taken.row = std::move(next.row);
    taken.number = _lastNumber;
    taken.recording = next.recording;
    _queue.pop_front();
    ++_taken;
    return true;
}

void TelegramIntake::finish()
{
    std::lock_guard<std::mutex> lock(_mutex);
    // The guard keeps the count from wrapping below zero when finish comes without a take.
    if (_taken > 0)
        --_taken;
    updateBacklog();
}

void TelegramIntake::stop()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopped = true;
        _queue.clear();
        updateBacklog();
    }
    _ready.notify_all();
}

bool TelegramIntake::stopped() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _stopped;
}

void TelegramIntake::restart()
{
    std::lock_guard<std::mutex> lock(_mutex);
    ++_recording;
    _queue.clear();
    updateBacklog();
    _lastNumber = 0;
    _skipped = 0;
    _lost = 0;
}

void TelegramIntake::continueAfter(std::int32_t last)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Queued rows keep their skippedBefore, so they are numbered on from last.
    _lastNumber = last;
    _skipped = 0;
    _lost = 0;
}

unsigned int TelegramIntake::lostCount() const
{
    // _lost and _backlog are atomics, so the GUI thread reads them without the mutex.
    return _lost;
}

std::size_t TelegramIntake::backlog() const
{
    return _backlog;
}

void TelegramIntake::updateBacklog()
{
    _backlog = _queue.size() + _taken;
}

}  // namespace qcl
