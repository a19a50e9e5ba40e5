#include "session/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vx
{

namespace
{
std::atomic<long long> writeLimit { -1 };

// Makes the rename itself durable. The new file is complete either way, so a failure here does
// not turn a successful replacement into a reported failure.
void syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

// A short write is a failure, never a shorter file.
bool writeFully (int fd, const char* data, std::size_t n)
{
    while (n > 0)
    {
        const auto written = ::write (fd, data, n);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        n -= (size_t) written;
    }
    return true;
}

// The temporary file's name beside `file`: mkostemp fills in the six X.
juce::String temporaryPattern (const juce::File& file) { return "." + file.getFileName() + ".tmp-XXXXXX"; }

bool writeFileAtomically (const juce::File& file, const juce::String& text, int mode)
{
    const auto folder = file.getParentDirectory();
    std::string temp = folder.getChildFile (temporaryPattern (file)).getFullPathName().toStdString();

    const int fd = ::mkostemp (temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;

    // fchmod is not subject to the umask, so the file gets exactly the bits asked for, and it
    // has them before the first byte is written.
    bool ok = ::fchmod (fd, (mode_t) mode) == 0;
    const auto size = text.getNumBytesAsUTF8();
    const long long limit = writeLimit.load();
    if (limit >= 0 && (long long) size > limit)
    {
        if (ok)
            writeFully (fd, text.toRawUTF8(), (size_t) limit); // cut short, as on a full disk
        ok = false;
    }
    else
        ok = ok && writeFully (fd, text.toRawUTF8(), size);
    ok = ok && ::fsync (fd) == 0;
    ok = (::close (fd) == 0) && ok;
    ok = ok && ::rename (temp.c_str(), file.getFullPathName().toRawUTF8()) == 0;

    if (! ok)
    {
        ::unlink (temp.c_str());
        return false;
    }
    syncFolder (folder);
    return true;
}

void removeStaleTemporaries (const juce::File& file)
{
    const auto pattern = temporaryPattern (file);
    const auto prefix = pattern.dropLastCharacters (6);
    for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, prefix + "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        if (name.length() == pattern.length() && name.startsWith (prefix))
            entry.getFile().deleteFile();
    }
}

void limitAtomicWritesForTests (long long bytes) { writeLimit = bytes; }

} // namespace vx
