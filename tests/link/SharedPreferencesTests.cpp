/*
 * Checks the integer store behind the link, from the text its file may hold to the folder it lives
 * in. A global environment first points the store at a temporary folder, and the fixture then
 * empties it before each of its tests. Writes are held in memory, and synchronise carries them to
 * the file and takes in what the file holds, so tests that write bytes by hand call it before they
 * read. One unusable line spoils the whole file for reading, and the next write replaces such a
 * file.
 */
#include <gtest/gtest.h>

#include "link/LinkTestSupport.h"

#include <climits>
#include <cstdlib>
#include <functional>
#include <optional>

#include <sys/stat.h>

namespace
{
// Every processor a test builds creates the process's link, which reads the
// store: point it at a temporary folder for the whole program, before any test,
// so that no test ever reads or writes the user's own store.
class TemporaryStore final : public testing::Environment
{
public:
    void SetUp() override
    {
        // CTest runs every test case as a process of its own, in parallel: a
        // unique name keeps their stores apart.
        linktest::testRoot() = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("ferrotone-link-" + juce::Uuid().toString());
        // Creates the missing parent as well, so this call also brings the test root into being.
        linktest::storeFolder().createDirectory();
        vk::prefs::setFolderForTesting (linktest::storeFolder());
    }

    void TearDown() override
    {
        linktest::testRoot().deleteRecursively();
    }
};

// The variable exists only so that the registration runs during static initialisation, before the
// tests are started. Googletest takes ownership of the environment and deletes it.
[[maybe_unused]] const auto* const temporaryStore = testing::AddGlobalTestEnvironment (new TemporaryStore);

class SharedPreferences : public testing::Test
{
protected:
    void SetUp() override { linktest::clearStore(); }

    static std::optional<int> readBack (const char* key)
    {
        // Serves as a marker: a read that fails must leave it unchanged, so callers may preset a
        // default.
        int value = -12345;

        if (! vk::prefs::readInt (key, value))
        {
            EXPECT_EQ (value, -12345) << "a failed read leaves the value alone";
            return std::nullopt;
        }

        return value;
    }
};
} // namespace

TEST_F (SharedPreferences, WritesAreSeenAtOnceAndReachTheFileWhenSynchronised)
{
    const struct { const char* key; int value; } cases[] {
        { "zero", 0 }, { "minusOne", -1 }, { "largest", INT_MAX }, { "smallest", INT_MIN }, { "osGlobalLive", 3 },
    };

    for (const auto& c : cases)
    {
        vk::prefs::writeInt (c.key, c.value);
        EXPECT_EQ (readBack (c.key), c.value) << c.key << " before synchronising";
    }

    EXPECT_FALSE (linktest::storeFile().exists()) << "nothing reaches the file before synchronising";
    EXPECT_TRUE (vk::prefs::synchronise());

    const auto stored = linktest::storedEntries();

    for (const auto& c : cases)
    {
        EXPECT_EQ (stored[c.key], juce::String (c.value)) << c.key;
        EXPECT_EQ (readBack (c.key), c.value) << c.key << " after synchronising";
    }
}

TEST_F (SharedPreferences, OnlyWholeNumbersWithin32BitsCanBeRead)
{
    // The whole value must be digits with at most a leading minus: a space, a plus sign, a hex
    // prefix or even "2.0" makes it unreadable. The limits are exact, so 2147483647 reads and
    // 2147483648 does not. A last line without a newline, as in "k=-7", still counts.
    const struct { const char* text; std::optional<int> value; } cases[] {
        { "k=12\n", 12 },
        { "k=-7", -7 },
        { "k=2147483647\n", INT_MAX },
        { "k=-2147483648\n", INT_MIN },
        { "k=2147483648\n", std::nullopt },
        { "k=-2147483649\n", std::nullopt },
        { "k=99999999999999999999\n", std::nullopt },
        { "k=fast\n", std::nullopt },
        { "k=2.5\n", std::nullopt },
        { "k=2.0\n", std::nullopt },
        { "k=\n", std::nullopt },
        { "k= 3\n", std::nullopt },
        { "k=3 \n", std::nullopt },
        { "k=+3\n", std::nullopt },
        { "k=0x10\n", std::nullopt },
        { "other=3\n", std::nullopt },
    };

    for (const auto& c : cases)
    {
        linktest::writeStoreBytes (c.text);
        vk::prefs::synchronise();
        EXPECT_EQ (readBack ("k"), c.value) << juce::String (c.text).quoted();
    }
}

TEST_F (SharedPreferences, AnUnusableFileFailsEveryRead)
{
    // From the third case on the file holds a good "k=1" line, so a failed read shows that one
    // fault elsewhere rejects the whole file. The NUL case passes its length of 5, because a
    // string built from the literal alone would stop before the NUL.
    const struct { const char* name; std::optional<std::string> bytes; } cases[] {
        { "missing file", std::nullopt },
        { "empty file", std::string() },
        { "line without a key", "k=1\nnonsense\n" },
        { "key given twice", "k=1\nk=2\n" },
        { "key with a space", "k=1\nbad key=2\n" },
        { "control character in a value", "k=1\nx=a\tb\n" },
        { "NUL byte", std::string ("k=1\n\0", 5) },
        { "larger than a preference file", "k=1\np=" + std::string (70000, 'x') + "\n" },
    };

    for (const auto& c : cases)
    {
        // The first case writes nothing, so its file has to be absent, and the others must not
        // build on what the previous case left.
        linktest::storeFile().deleteFile();

        if (c.bytes)
            linktest::writeStoreBytes (*c.bytes);

        vk::prefs::synchronise();
        EXPECT_EQ (readBack ("k"), std::nullopt) << c.name;
    }

    // Opening a pipe for reading can block until a writer appears, so this case would hang if the
    // store opened it like a plain file. A write can put a file in the place of the pipe but not
    // of the folder, where the pending 4 stays unwritten and synchronise reports failure.
    const struct { const char* name; std::function<bool (const char*)> make; bool writeReplacesIt; } notFiles[] {
        { "a folder where the file should be", [] (const char* path) { return ::mkdir (path, 0700) == 0; }, false },
        { "a pipe where the file should be", [] (const char* path) { return ::mkfifo (path, 0600) == 0; }, true },
    };

    for (const auto& c : notFiles)
    {
        const auto path = linktest::storeFile().getFullPathName();
        linktest::storeFile().deleteFile();
        ASSERT_TRUE (c.make (path.toRawUTF8())) << c.name;

        EXPECT_FALSE (vk::prefs::synchronise()) << c.name;
        EXPECT_EQ (readBack ("k"), std::nullopt) << c.name;

        vk::prefs::writeInt ("k", 4);
        EXPECT_EQ (vk::prefs::synchronise(), c.writeReplacesIt) << c.name;
        EXPECT_EQ (linktest::storedEntries()["k"], c.writeReplacesIt ? "4" : "") << c.name;

        // Forgets a write that could not be pushed out, so it cannot leak into the next case.
        linktest::storeFile().deleteRecursively();
        vk::prefs::setFolderForTesting (linktest::storeFolder());
    }
}

TEST_F (SharedPreferences, AWriteKeepsOtherKeysAndReplacesAnUnusableFile)
{
    linktest::writeStoreBytes ("other=some text\nk=1\n");
    vk::prefs::synchronise();
    vk::prefs::writeInt ("added", 5);
    EXPECT_TRUE (vk::prefs::synchronise());

    // Keys the write does not touch survive as text, even "some text", which could not be read as
    // a number.
    auto stored = linktest::storedEntries();
    EXPECT_EQ (stored.size(), 3);
    EXPECT_EQ (stored["other"], "some text");
    EXPECT_EQ (stored["k"], "1");
    EXPECT_EQ (stored["added"], "5");

    // Nothing is carried over from an unusable file: after the write the store holds the single
    // entry k=3.
    linktest::writeStoreBytes ("k=1\nnonsense\n");
    vk::prefs::synchronise();
    vk::prefs::writeInt ("k", 3);
    EXPECT_TRUE (vk::prefs::synchronise());

    stored = linktest::storedEntries();
    EXPECT_EQ (stored.size(), 1);
    EXPECT_EQ (stored["k"], "3");
    EXPECT_EQ (readBack ("k"), 3);
}

TEST_F (SharedPreferences, TheUserStoreIsUnderAnAbsoluteConfigFolder)
{
    struct Environment
    {
        // An empty optional means the variable is unset, which is kept apart from one set to an
        // empty string.
        std::optional<std::string> xdg, home;

        static std::optional<std::string> get (const char* name)
        {
            const auto* value = std::getenv (name);
            return value != nullptr ? std::optional<std::string> (value) : std::nullopt;
        }

        static void set (const char* name, const std::optional<std::string>& value)
        {
            if (value)
                ::setenv (name, value->c_str(), 1);
            else
                ::unsetenv (name);
        }

        void apply() const
        {
            set ("XDG_CONFIG_HOME", xdg);
            set ("HOME", home);
        }
    };

    // Saves both variables before any case changes them. The destructor puts them back and returns
    // the store to the temporary folder however the test is left, so later tests do not work on
    // the user's store.
    struct Restore
    {
        Environment saved { Environment::get ("XDG_CONFIG_HOME"), Environment::get ("HOME") };

        ~Restore()
        {
            saved.apply();
            vk::prefs::setFolderForTesting (linktest::storeFolder());
        }
    } restore;

    // Only an absolute config home is used. A relative, empty or unset one falls back to .config
    // under the home folder, so "cfg" with "/home/u" leads to /home/u/.config.
    const struct { const char* name; Environment environment; const char* expected; } cases[] {
        { "absolute config home", { "/srv/cfg", "/home/u" }, "/srv/cfg/VELDMARK/SharedPreferences.conf" },
        { "relative config home", { "cfg", "/home/u" }, "/home/u/.config/VELDMARK/SharedPreferences.conf" },
        { "empty config home", { "", "/home/u" }, "/home/u/.config/VELDMARK/SharedPreferences.conf" },
        { "no config home", { std::nullopt, "/home/u" }, "/home/u/.config/VELDMARK/SharedPreferences.conf" },
    };

    // An empty File ends the override, so storeFile works out the user's path. It has to look at
    // the environment on each call, because the variables change between cases without another
    // reset. The cases compare paths and neither read nor write a value.
    vk::prefs::setFolderForTesting (juce::File());

    for (const auto& c : cases)
    {
        c.environment.apply();
        EXPECT_EQ (vk::prefs::storeFile().getFullPathName(), c.expected) << c.name;
    }
}
