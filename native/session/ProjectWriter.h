#pragma once
// Writes project documents on a thread of its own, so that saving a large project never holds
// the message thread. A request made while a write runs waits for it and replaces any older
// request still waiting: the newest document is always written, and the older ones it replaced
// would only have been overwritten by it.

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace vx
{

class ProjectWriter
{
public:
    // Told on the writer thread after each write: empty text on success, else the reason.
    using Report = std::function<void (const juce::String& error)>;

    explicit ProjectWriter (Report report);
    // Writes what is still waiting, then ends the thread.
    ~ProjectWriter();

    ProjectWriter (const ProjectWriter&) = delete;
    ProjectWriter& operator= (const ProjectWriter&) = delete;

    // Queues the document for Session::writeDocument. The document must share no object that
    // the caller changes afterwards (Session::documentToSave).
    void write (const juce::File& file, juce::var document, const juce::File& backup);
    // Returns once every document queued so far has been written (or has failed).
    void flush();

    // For tests: runs on the writer thread before each write, so a test can hold a write open.
    std::function<void()> beforeWrite;

private:
    struct Request
    {
        juce::File file, backup;
        juce::var document;
    };

    void run();

    Report report;
    std::mutex mutex;
    std::condition_variable wake, settled;
    std::optional<Request> waiting;
    bool writing = false;
    bool stopping = false;
    std::thread thread;
};

} // namespace vx
