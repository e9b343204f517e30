#include "OutputFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render
{
namespace
{
// The temporary files that exist right now. A file joins the set in the same
// locked step that creates it and leaves it in the step that renames or
// removes it, so that the signal watcher, which takes the lock and never gives
// it back, removes exactly the unfinished ones.
struct TemporaryFiles
{
    static TemporaryFiles& get()
    {
        static auto* files = new TemporaryFiles(); // never destroyed: the watcher may use it while the process exits
        return *files;
    }

    std::mutex lock;
    std::set<std::string> paths;
    std::function<void()> onInterrupt;
};

long long faultCallNumber()
{
    static const long long number = []
    {
        const auto* text = std::getenv ("FERROTONE_RENDER_FAULT_AT");
        return text != nullptr ? std::atoll (text) : 0LL;
    }();

    return number;
}

// True when this disk call is the one the fault hook fails; it then reports
// a full disk.
bool injectFault()
{
    // Counted across all files and threads. With the variable at 3, the third disk call fails and
    // no other; unset, or text that atoll reads as 0, turns the hook off.
    static std::atomic<long long> calls { 0 };
    const auto failing = faultCallNumber();

    if (failing <= 0 || ++calls != failing)
        return false;

    errno = ENOSPC;
    return true;
}

juce::String describeError (int errorNumber)
{
    char text[256] {};
    // The GNU strerror_r returns the message and may leave the buffer unused, so its result must
    // be taken.
    return juce::String::fromUTF8 (strerror_r (errorNumber, text, sizeof (text)));
}

std::string hostName()
{
    char name[256] {};
    return gethostname (name, sizeof (name) - 1) == 0 && name[0] != '\0' ? std::string (name) : std::string ("host");
}

// ".NAME.HOST-PID-N.part": hidden, and telling which process on which machine
// writes it. A NAME too long for that is cut (at a whole character) so that
// the name fits the file system's limit, as the output's own name does.
std::string temporaryNameFor (const std::string& outputName, int number)
{
    static const auto suffix = "." + hostName() + "-" + std::to_string (getpid()) + "-";
    const auto tail = suffix + std::to_string (number) + ".part";
    auto stem = outputName;
    const auto room = NAME_MAX > (int) tail.size() + 1 ? (size_t) NAME_MAX - tail.size() - 1 : 0;

    if (stem.size() > room)
    {
        stem.resize (room);

        while (! stem.empty() && (static_cast<unsigned char> (stem.back()) & 0xc0) == 0x80)
            stem.pop_back();

        if (! stem.empty() && static_cast<unsigned char> (stem.back()) >= 0xc0)
            stem.pop_back();
    }

    return "." + stem + tail;
}

std::string temporaryPathFor (const juce::File& target)
{
    static std::atomic<int> counter { 0 };
    const auto name = temporaryNameFor (target.getFileName().toStdString(), ++counter);
    return target.getParentDirectory().getFullPathName().toStdString() + "/" + name;
}

// The permissions of a file being replaced, for its replacement.
void keepPermissions (int fd, const juce::File& target)
{
    struct stat info {};

    if (::stat (target.getFullPathName().toRawUTF8(), &info) == 0)
        ::fchmod (fd, info.st_mode & 07777);
}

constexpr size_t kBufferSize = 1 << 20;
} // namespace

void removeTemporaryFilesOnSignals()
{
    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGINT);
    sigaddset (&signals, SIGTERM);
    sigaddset (&signals, SIGHUP);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);

    std::thread ([signals]
    {
        int received = 0;

        while (sigwait (&signals, &received) != 0) {}

        auto& files = TemporaryFiles::get();
        files.lock.lock();

        for (const auto& path : files.paths)
            ::unlink (path.c_str());

        const auto message = std::string (program_invocation_short_name) + ": interrupted; unfinished output removed\n";
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, message.data(), message.size());

        if (files.onInterrupt)
            files.onInterrupt();

        _exit (128 + received);
    }).detach();
}

void reportOnInterrupt (std::function<void()> report)
{
    auto& files = TemporaryFiles::get();
    const std::scoped_lock locked (files.lock);
    files.onInterrupt = std::move (report);
}

juce::StringArray removeStaleTemporaryFiles (const juce::File& folder)
{
    static const auto ownHost = "." + hostName() + "-";
    juce::StringArray removed;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".*.part", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName().toStdString();
        const auto numbers = name.substr (0, name.size() - 5);            // without ".part"
        const auto counterDash = numbers.rfind ('-');
        const auto pidDash = counterDash == std::string::npos || counterDash == 0 ? std::string::npos
                                                                                  : numbers.rfind ('-', counterDash - 1);

        if (pidDash == std::string::npos || pidDash < ownHost.size() - 1
            || numbers.compare (pidDash - (ownHost.size() - 1), ownHost.size() - 1, ownHost, 0, ownHost.size() - 1) != 0)
            continue;

        const auto pidText = numbers.substr (pidDash + 1, counterDash - pidDash - 1);

        if (pidText.empty() || pidText.find_first_not_of ("0123456789") != std::string::npos)
            continue;

        const auto pid = (pid_t) std::atol (pidText.c_str());

        // A process that still runs (or that is another user's) keeps its file.
        if (pid == getpid() || ::kill (pid, 0) == 0 || errno != ESRCH)
            continue;

        if (::unlink (entry.getFile().getFullPathName().toRawUTF8()) == 0)
            removed.add (entry.getFile().getFullPathName());
    }

    removed.sort (false);
    return removed;
}

OutputTarget resolveOutput (const juce::File& out, const char* role)
{
    const auto path = out.getFullPathName();
    const auto cannot = juce::String ("cannot write ") + role + " " + path + ": ";
    struct stat info {};

    // lstat looks at the link itself, so a dangling link is not mistaken for a free name. A
    // missing output is fine as long as its folder exists.
    if (::lstat (path.toRawUTF8(), &info) != 0)
    {
        if (! out.getParentDirectory().isDirectory())
            return { {}, cannot + "no such folder" };

        return { out, {} };
    }

    auto target = out;

    if (S_ISLNK (info.st_mode))
    {
        char resolved[PATH_MAX];

        // Renaming over a link would replace the link, so the file it leads to becomes the target.
        // stat refills info, and the tests below then judge that file.
        if (::realpath (path.toRawUTF8(), resolved) == nullptr || ::stat (resolved, &info) != 0)
            return { {}, cannot + "it is a symbolic link to "
                             + out.getLinkedTarget().getFullPathName() + ", which does not exist" };

        target = juce::File (juce::String::fromUTF8 (resolved));
    }

    if (S_ISDIR (info.st_mode))
        return { {}, cannot + "it is a folder; name a file" };

    if (! S_ISREG (info.st_mode))
        return { {}, cannot + "it is not a regular file" };

    return { target, {} };
}

std::optional<std::pair<juce::uint64, juce::uint64>> fileIdentity (const juce::File& file)
{
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;

    return std::pair { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino };
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    const auto first = fileIdentity (a);
    // Without the first test, two missing files would compare equal, as two empty optionals do.
    return first.has_value() && first == fileIdentity (b);
}

//==============================================================================
OutputFile::OutputFile (const juce::File& targetFile) : target (targetFile)
{
    auto& files = TemporaryFiles::get();
    const std::scoped_lock locked (files.lock);

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporaryPath = temporaryPathFor (target);
        fd = injectFault() ? -1 : ::open (temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (fd >= 0)
        {
            keepPermissions (fd, target);
            files.paths.insert (temporaryPath);
            buffer.reserve (kBufferSize);
            return;
        }

        if (errno != EEXIST)
            break;
    }

    temporaryPath.clear();
    fail ("create", errno);
}

OutputFile::~OutputFile()
{
    discard();
}

bool OutputFile::write (const void* data, size_t numBytes)
{
    if (failed())
        return false;

    const auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        // A full buffer is flushed only when more data follows, so the last part, up to 1 MiB,
        // waits for writeAt or finishWriting.
        if (buffer.size() == kBufferSize && ! flushBuffer())
            return false;

        const auto n = std::min (numBytes, kBufferSize - buffer.size());
        buffer.insert (buffer.end(), bytes, bytes + n);
        bytes += n;
        numBytes -= n;
    }

    return true;
}

bool OutputFile::flushBuffer()
{
    if (! writeFully (buffer.data(), buffer.size(), -1))
        return false;

    buffer.clear();
    return true;
}

bool OutputFile::writeAt (juce::int64 position, const void* data, size_t numBytes)
{
    // Flushes first, since the bytes to be replaced may still be in the buffer. pwrite leaves the
    // file offset alone, so later appends go on at the end.
    return ! failed() && flushBuffer() && writeFully (static_cast<const char*> (data), numBytes, position);
}

bool OutputFile::writeFully (const char* bytes, size_t numBytes, juce::int64 position)
{
    while (numBytes > 0)
    {
        const auto n = injectFault() ? -1
                     : position < 0  ? ::write (fd, bytes, numBytes)
                                     : ::pwrite (fd, bytes, numBytes, (off_t) position);

        if (n < 0 && errno == EINTR)
            continue;

        // A write that takes nothing is treated as a full disk; otherwise the loop could spin
        // forever. A partial write just advances and continues.
        if (n <= 0)
            return fail ("write", n < 0 ? errno : ENOSPC);

        bytes += n;
        numBytes -= (size_t) n;
        position += position < 0 ? 0 : n;
    }

    return true;
}

bool OutputFile::finishWriting()
{
    if (fd < 0)
        return ! failed();

    if (failed() || ! flushBuffer())
        return false;

    // A file system may take the last blocks only now, at the sync or the close.
    if (injectFault() || ::fsync (fd) != 0)
        return fail ("sync", errno);

    const auto closeResult = ::close (fd);
    // Cleared before the result is checked, so that discard cannot close the same descriptor
    // number twice.
    fd = -1;

    if (injectFault() || closeResult != 0)
        return fail ("close", errno);

    return true;
}

bool OutputFile::commit()
{
    if (! finishWriting())
        return false;

    if (const auto renameError = renameOverTarget(); renameError != 0)
        return fail ("replace", renameError);

    return true;
}

int OutputFile::renameOverTarget()
{
    auto& files = TemporaryFiles::get();
    const std::scoped_lock locked (files.lock);

    // Returns the error instead of calling fail, because discard needs the lock held here. Rename
    // and removal from the set happen under that one lock, so the watcher never sees a half-done
    // step.
    if (injectFault() || ::rename (temporaryPath.c_str(), target.getFullPathName().toRawUTF8()) != 0)
        return errno;

    files.paths.erase (temporaryPath);
    temporaryPath.clear();
    return 0;
}

bool OutputFile::fail (const char* what, int errorNumber)
{
    // Only the first error is kept, as later ones would merely follow from it.
    if (error.isEmpty())
        error = juce::String ("cannot ") + what + " " + target.getFullPathName() + ": " + describeError (errorNumber);

    discard();
    return false;
}

// Can be called repeatedly: after a commit or an earlier discard, both the descriptor and the path
// are cleared and nothing happens.
void OutputFile::discard()
{
    if (fd >= 0)
    {
        ::close (fd);
        fd = -1;
    }

    if (temporaryPath.empty())
        return;

    auto& files = TemporaryFiles::get();
    const std::scoped_lock locked (files.lock);
    ::unlink (temporaryPath.c_str());
    files.paths.erase (temporaryPath);
    temporaryPath.clear();
}
} // namespace render
