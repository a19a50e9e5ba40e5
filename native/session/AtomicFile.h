#pragma once
// Writes the session's files so that a reader never sees half a file: the new text goes to a
// temporary file beside the target and replaces it only once every byte is on disk.

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vx
{

// Replaces `file` with `text` (UTF-8, as given) and gives it the permission bits `mode`.
// The temporary file lives in the target's folder, so the final rename never crosses file
// systems. On any failure (folder missing or not writable, short write, full disk, failed sync
// or rename) the previous file is left as it was, the temporary file is removed and the result
// is false.
bool writeFileAtomically (const juce::File& file, const juce::String& text, int mode);

// Removes the temporary files that writeFileAtomically leaves beside `file` when the process
// dies during a write. Only for the one process that writes `file`, and not while it writes.
void removeStaleTemporaries (const juce::File& file);

// Writes all `n` bytes to `fd`, retrying after signals; a short write is a failure.
bool writeFully (int fd, const char* data, std::size_t n);

// For tests of the callers' failure paths: while `bytes` is zero or more, every write stops
// after that many bytes and fails, as a full disk would. -1 (the default) turns it off.
void limitAtomicWritesForTests (long long bytes);

} // namespace vx
