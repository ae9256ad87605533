// TelegramIntake: the bus monitor's hand-over of telegrams from the ports' delivering threads to the
// model's intake thread, and the numbering of a recording.
//
// A delivering thread puts each telegram, already made into a row (TelegramRow.h), into a queue of
// fixed capacity and never waits: a telegram that finds the queue full is counted as lost, so a
// monitor that cannot keep up costs the port nothing and says what it missed. The intake thread
// takes the rows in the order they came and numbers them; every telegram delivered uses up a number,
// a lost one or one that gave no row (skip) as well, so the table shows a gap where telegrams are
// missing.
//
// A recording is one run of numbers. restart begins a new one (the model's Clear): the queued rows
// are dropped, and so is a row whose delivery began before the restart (push is told the recording
// it belongs to). continueAfter (a telegram-list file was opened) goes on numbering after the
// file's last number with the queued rows kept.
//
// Threads: push and skip on the delivering threads, waitForRow, take and finish on the intake thread,
// the rest on the GUI thread. One mutex inside, taken alone; the condition variable wakes the intake
// thread only when it sleeps. The two counts the GUI thread reads (lostCount, backlog) are kept
// apart as well, so that it never waits for a delivering thread that holds the mutex.
#pragma once

#include "vormek/access/busmonitor/Row.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace qcl {

class TelegramIntake {
public:
    enum class Pushed { Queued, Lost, Dropped };

    // A row taken for the table, numbered.
    struct Taken {
        RowPtr row;
        std::int32_t number = 0;
        std::uint64_t recording = 0;
    };

    explicit TelegramIntake(std::size_t capacity);
    TelegramIntake(const TelegramIntake&) = delete;
    TelegramIntake& operator=(const TelegramIntake&) = delete;

    // The current recording; a delivering thread reads it before it makes the row.
    std::uint64_t recording() const;

    // --- Delivering threads: never wait -----------------------------------------------------
    // Queued; Lost when the queue is full (counted, the number used up); Dropped when the recording
    // has changed since the delivery began.
    Pushed push(RowPtr row, std::uint64_t recording);
    // A telegram of the recording that gave no row uses up its number.
    void skip(std::uint64_t recording);

    // --- Intake thread ----------------------------------------------------------------------
    // Waits until a row is queued; false once stopped.
    bool waitForRow();
    // The oldest queued row with its number; false when none is queued. The row counts as in the
    // intake until finish.
    bool take(Taken& taken);
    // The taken row is queued for the table or dropped.
    void finish();

    // --- GUI thread -------------------------------------------------------------------------
    // Ends waitForRow for good; rows still queued are dropped with the intake.
    void stop();
    bool stopped() const;
    // A new recording: queued rows dropped, numbering from 1, no telegram lost.
    void restart();
    // Numbering goes on after last, no telegram lost; queued rows are kept.
    void continueAfter(std::int32_t last);
    // Telegrams of this recording lost for want of room.
    unsigned int lostCount() const;
    // Rows queued or taken and not finished.
    std::size_t backlog() const;

private:
    // With the mutex held, after each change of the queue or the taken row.
    void updateBacklog();

    struct Queued {
        RowPtr row;
        std::uint64_t recording;
        std::int32_t skippedBefore;  // numbers used up since the row before
    };

    const std::size_t _capacity;
    mutable std::mutex _mutex;
    std::condition_variable _ready;
    std::deque<Queued> _queue;
    std::uint64_t _recording = 1;
    std::int32_t _lastNumber = 0;
    std::int32_t _skipped = 0;  // numbers used up since the last queued row
    std::atomic<unsigned int> _lost{0};
    std::size_t _taken = 0;
    std::atomic<std::size_t> _backlog{0};  // queued and taken
    bool _sleeping = false;
    bool _stopped = false;
};

}  // namespace qcl
