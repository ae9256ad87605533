// DestinationTurns: one request at a time per KNX destination. The kernel's transport layer holds
// a single connection per remote address with one outstanding telegram, so two services talking to
// the same device from two threads would trip over each other (a second T_Connect ends the first
// connection, a second telegram in OPEN_WAIT is rejected). A caller takes the destination's turn
// for the whole exchange; a second caller waits until the first one's turn ends. The same thread
// may take a turn it already holds (a transaction's send takes it again inside the transaction).
//
// Any thread may take and end turns. A waiting caller calls its check before it waits and again
// whenever it is woken: by the end of a turn, or by wakeAll, which whoever stops the kernel,
// closes the port or cancels calls so that the check's exception ends the wait at once.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace vormek::kernel {

class DestinationTurns
{
public:
    // Ends its turn when it goes.
    class Turn
    {
    public:
        Turn() = default;
        Turn(DestinationTurns& owner, unsigned short address);
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn();

    private:
        void release();

        DestinationTurns* _owner = nullptr;
        unsigned short _address = 0;
    };

    // Waits for the address's turn; what `check` throws while waiting ends the wait.
    Turn take(unsigned short address, const std::function<void()>& check);
    // Makes every waiting caller call its check again.
    void wakeAll();

private:
    void end(unsigned short address);

    struct Holder
    {
        std::thread::id thread;
        int depth = 0;
    };

    std::mutex _lock;
    std::condition_variable _changed;
    std::map<unsigned short, Holder> _holders;
    // Counts wakeAll calls: a caller that saw one number before its check waits only while the
    // number stays, so a wake between its check and its wait is not lost.
    unsigned long _wakeups = 0;
};

}  // namespace vormek::kernel
