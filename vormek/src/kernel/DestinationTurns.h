// DestinationTurns: one request at a time per KNX destination. The kernel's transport layer holds
// a single connection per remote address with one outstanding telegram, so two services talking to
// the same device from two threads would trip over each other (a second T_Connect ends the first
// connection, a second telegram in OPEN_WAIT is rejected). A caller takes the destination's turn
// for the whole exchange; a second caller waits until the first one's turn ends. The same thread
// may take a turn it already holds (a transaction's send takes it again inside the transaction).
//
// Any thread may take and end turns. A waiting caller calls its check every WakeMs, so a stop, a
// closed port or a cancel ends the wait promptly by the exception the check throws.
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
    static constexpr int WakeMs = 50;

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
};

}  // namespace vormek::kernel
