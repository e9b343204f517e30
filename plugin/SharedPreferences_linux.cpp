#include "plugin/SharedPreferences.h"

#if JUCE_LINUX

 #include <algorithm>
 #include <cerrno>
 #include <charconv>
 #include <chrono>
 #include <cstdlib>
 #include <map>
 #include <mutex>
 #include <optional>
 #include <string>
 #include <string_view>
 #include <thread>

 #include <fcntl.h>
 #include <pwd.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>

// The store is one small text file of "key=value" lines in the maker's folder
// under the user's configuration folder. Writers replace it whole (a temporary
// file renamed over it) while holding an flock on a lock file beside it, so a
// reader always sees one complete version and needs no lock at all.
namespace vk::prefs
{
namespace
{
constexpr const char* kMakerFolder = "VELDMARK";
constexpr const char* kFileName = "SharedPreferences.conf";
constexpr const char* kLockName = "SharedPreferences.lock";
constexpr const char* kTempName = "SharedPreferences.tmp";

// Larger files are not ours; reading them would only cost time.
constexpr size_t kMaxFileSize = 64 * 1024;

// How long a writer waits for another process's write, in 1 ms attempts.
constexpr int kLockAttempts = 200;

using Entries = std::map<std::string, std::string, std::less<>>;

struct Store
{
    std::mutex mutex;
    std::string folderForTesting;
    Entries seen;    // the file as last read, with this process's writes on top
    Entries unsaved; // this process's writes that are not in the file yet
};

Store& theStore()
{
    static Store store;
    return store;
}

bool isAbsolute (const char* path)
{
    return path != nullptr && path[0] == '/';
}

// A relative or empty path in the environment is ignored, as the XDG rules
// ask: it would put the store wherever the host happens to run.
std::string userConfigFolder()
{
    if (const auto* xdg = std::getenv ("XDG_CONFIG_HOME"); isAbsolute (xdg))
        return xdg;

    if (const auto* home = std::getenv ("HOME"); isAbsolute (home))
        return std::string (home) + "/.config";

    passwd entry {};
    passwd* found = nullptr;
    char buffer[4096];

    if (getpwuid_r (getuid(), &entry, buffer, sizeof (buffer), &found) == 0
        && found != nullptr && isAbsolute (found->pw_dir))
        return std::string (found->pw_dir) + "/.config";

    return {};
}

std::string storeFolder (const Store& store)
{
    if (! store.folderForTesting.empty())
        return store.folderForTesting;

    const auto config = userConfigFolder();
    return config.empty() ? std::string() : config + "/" + kMakerFolder;
}

bool isKeyCharacter (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == '_' || c == '.' || c == '-';
}

bool isValidKey (std::string_view key)
{
    return ! key.empty() && std::all_of (key.begin(), key.end(), isKeyCharacter);
}

bool isValidValue (std::string_view value)
{
    return std::none_of (value.begin(), value.end(), [] (char c)
                         { return (unsigned char) c < 0x20 || c == 0x7f; });
}

// Empty lines are allowed; anything else that is not "key=value" with a new
// key makes the whole file unusable.
std::optional<Entries> parseEntries (std::string_view text)
{
    Entries entries;

    while (! text.empty())
    {
        const auto end = std::min (text.find ('\n'), text.size());
        const auto line = text.substr (0, end);
        text.remove_prefix (std::min (end + 1, text.size()));

        if (line.empty())
            continue;

        const auto equals = line.find ('=');

        if (equals == std::string_view::npos)
            return std::nullopt;

        const auto key = line.substr (0, equals);
        const auto value = line.substr (equals + 1);

        if (! isValidKey (key) || ! isValidValue (value)
            || ! entries.emplace (std::string (key), std::string (value)).second)
            return std::nullopt;
    }

    return entries;
}

std::string formatEntries (const Entries& entries)
{
    std::string text;

    for (const auto& [key, value] : entries)
        text += key + "=" + value + "\n";

    return text;
}

class FileHandle
{
public:
    explicit FileHandle (int descriptor) : fd (descriptor) {}
    ~FileHandle() { if (fd >= 0) ::close (fd); }

    FileHandle (const FileHandle&) = delete;
    FileHandle& operator= (const FileHandle&) = delete;

    int get() const { return fd; }
    bool isOpen() const { return fd >= 0; }

    bool closeNow()
    {
        const auto result = ::close (fd);
        fd = -1;
        return result == 0;
    }

private:
    int fd;
};

std::optional<std::string> readWhole (int fd)
{
    std::string text;
    char chunk[4096];

    for (;;)
    {
        const auto n = ::read (fd, chunk, sizeof (chunk));

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
            return std::nullopt;

        if (n == 0)
            return text;

        text.append (chunk, (size_t) n);

        if (text.size() > kMaxFileSize)
            return std::nullopt;
    }
}

struct FileRead
{
    bool succeeded = false; // false only when the file exists but cannot be used
    Entries entries;
};

FileRead readStoreFile (const std::string& path)
{
    // Non-blocking, so that a pipe put in the file's place cannot stall the open.
    FileHandle file (::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));

    if (! file.isOpen())
        return { errno == ENOENT, {} };

    struct stat info {};

    if (::fstat (file.get(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};

    const auto text = readWhole (file.get());

    if (! text || text->find ('\0') != std::string::npos)
        return {};

    if (auto entries = parseEntries (*text))
        return { true, std::move (*entries) };

    return {};
}

bool writeWhole (int fd, std::string_view text)
{
    while (! text.empty())
    {
        const auto n = ::write (fd, text.data(), text.size());

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return false;

        text.remove_prefix ((size_t) n);
    }

    return true;
}

bool replaceStoreFile (const std::string& folder, const std::string& text)
{
    // A fresh file, never whatever a stale name points to (a link, a pipe).
    const auto temp = folder + "/" + kTempName;
    ::unlink (temp.c_str());
    FileHandle file (::open (temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));

    if (! file.isOpen())
        return false;

    const auto written = writeWhole (file.get(), text) && ::fdatasync (file.get()) == 0;

    if (! file.closeNow() || ! written || ::rename (temp.c_str(), (folder + "/" + kFileName).c_str()) != 0)
    {
        ::unlink (temp.c_str());
        return false;
    }

    return true;
}

// Holds the inter-process write lock for its lifetime, if it could get it
// within the bounded wait.
class WriteLock
{
public:
    explicit WriteLock (const std::string& folder)
        : file (::open ((folder + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        for (int attempt = 0; file.isOpen() && attempt < kLockAttempts && ! held; ++attempt)
        {
            held = ::flock (file.get(), LOCK_EX | LOCK_NB) == 0;

            if (! held && errno != EWOULDBLOCK && errno != EINTR)
                break;

            if (! held)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    ~WriteLock()
    {
        if (held)
            ::flock (file.get(), LOCK_UN);
    }

    WriteLock (const WriteLock&) = delete;
    WriteLock& operator= (const WriteLock&) = delete;

    bool isHeld() const { return held; }

private:
    FileHandle file;
    bool held = false;
};

Entries withUnsaved (Entries entries, const Entries& unsaved)
{
    for (const auto& [key, value] : unsaved)
        entries.insert_or_assign (key, value);

    return entries;
}

bool refresh (Store& store, const std::string& folder)
{
    auto read = readStoreFile (folder + "/" + kFileName);
    store.seen = withUnsaved (std::move (read.entries), store.unsaved);
    return read.succeeded;
}

// An unusable file is replaced: what it held could not be read anyway.
bool pushOut (Store& store, const std::string& folder)
{
    if (! juce::File (folder).createDirectory().wasOk())
    {
        refresh (store, folder);
        return false;
    }

    const WriteLock lock (folder);

    if (! lock.isHeld())
    {
        refresh (store, folder);
        return false;
    }

    auto merged = withUnsaved (readStoreFile (folder + "/" + kFileName).entries, store.unsaved);
    const auto written = replaceStoreFile (folder, formatEntries (merged));

    if (written)
        store.unsaved.clear();

    store.seen = std::move (merged);
    return written;
}
} // namespace

bool synchronise()
{
    auto& store = theStore();
    const std::scoped_lock guard (store.mutex);
    const auto folder = storeFolder (store);

    if (folder.empty())
        return false;

    return store.unsaved.empty() ? refresh (store, folder) : pushOut (store, folder);
}

bool readInt (const char* key, int& value)
{
    auto& store = theStore();
    const std::scoped_lock guard (store.mutex);
    const auto found = store.seen.find (std::string_view (key));

    if (found == store.seen.end())
        return false;

    const auto& text = found->second;
    int parsed = 0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), parsed);

    if (error != std::errc() || end != text.data() + text.size())
        return false;

    value = parsed;
    return true;
}

void writeInt (const char* key, int value)
{
    // Keys are the program's own constants; a bad one would break the file.
    jassert (isValidKey (key));

    if (! isValidKey (key))
        return;

    auto& store = theStore();
    const std::scoped_lock guard (store.mutex);
    const auto text = std::to_string (value);
    store.seen.insert_or_assign (key, text);
    store.unsaved.insert_or_assign (key, text);
}

void setFolderForTesting (const juce::File& folder)
{
    auto& store = theStore();
    const std::scoped_lock guard (store.mutex);
    store.folderForTesting = folder.getFullPathName().toStdString();
    store.seen.clear();
    store.unsaved.clear();
}

juce::File storeFile()
{
    auto& store = theStore();
    const std::scoped_lock guard (store.mutex);
    const auto folder = storeFolder (store);
    return folder.empty() ? juce::File() : juce::File (folder + "/" + kFileName);
}
} // namespace vk::prefs

#endif
