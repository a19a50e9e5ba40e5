/*
 * Passes documents from the calling thread to one writer thread through a single waiting slot.
 * write() fills the slot and wakes run(), which moves the request out, releases the mutex during
 * the disk work and then signals flush(). The mutex guards the slot and the `writing` and
 * `stopping` flags.
 */
#include "session/ProjectWriter.h"

#include "session/Session.h"

namespace vx
{

// The thread is the last member declared, so the mutex, the conditions and the flags exist before
// run() can touch them.
ProjectWriter::ProjectWriter (Report r) : report (std::move (r)), thread ([this] { run(); }) {}

ProjectWriter::~ProjectWriter()
{
    {
        const std::lock_guard<std::mutex> hold (mutex);
        stopping = true;
    }
    wake.notify_one();
    thread.join();
}

void ProjectWriter::write (const juce::File& file, juce::var document, const juce::File& backup)
{
    std::optional<Request> replaced; // a document that waited in vain goes after the lock
    {
        const std::lock_guard<std::mutex> hold (mutex);
        replaced.swap (waiting);
        waiting = Request { file, backup, std::move (document) };
    }
    wake.notify_one();
}

void ProjectWriter::flush()
{
    std::unique_lock<std::mutex> hold (mutex);
    // An empty slot is not enough, because run() empties it before the file is written; `writing`
    // covers that time.
    settled.wait (hold, [this] { return ! waiting.has_value() && ! writing; });
}

void ProjectWriter::run()
{
    std::unique_lock<std::mutex> hold (mutex);
    for (;;)
    {
        wake.wait (hold, [this] { return waiting.has_value() || stopping; });
        if (! waiting.has_value())
            return; // stopping, and nothing is left to write
        auto request = std::move (*waiting);
        waiting.reset();
        // Set under the lock that emptied the slot, so flush() cannot wake between the two and
        // take the request as done.
        writing = true;
        hold.unlock();

        if (beforeWrite)
            beforeWrite();
        const auto error = Session::writeDocument (request.file, request.document, request.backup);
        request.document = juce::var(); // the tree goes here, not under the lock
        if (report)
            report (error);

        hold.lock();
        writing = false;
        settled.notify_all();
    }
}

} // namespace vx
