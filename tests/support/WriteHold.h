#pragma once
// Holds the first write of a vx::ProjectWriter open until released (or 30 s passed), so that a
// test can act while a save is under way. The hook shares its state, so it stays safe to call
// after the test body has ended early.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace vxtest
{
class WriteHold
{
public:
    // For ProjectWriter::beforeWrite.
    std::function<void()> hook() const
    {
        return [s = state]
        {
            if (s->writes++ == 0)
            {
                s->entered.set_value();
                s->gate.wait_for (std::chrono::seconds (30));
            }
        };
    }
    bool waitUntilHeld() const { return state->enteredFuture.wait_for (std::chrono::seconds (30)) == std::future_status::ready; }
    void release()
    {
        if (! released)
            state->release.set_value();
        released = true;
    }
    int writes() const { return state->writes.load(); }
    ~WriteHold() { release(); }

private:
    struct State
    {
        std::atomic<int> writes { 0 };
        std::promise<void> entered, release;
        std::future<void> enteredFuture = entered.get_future();
        std::shared_future<void> gate = release.get_future().share();
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    bool released = false;
};
} // namespace vxtest
