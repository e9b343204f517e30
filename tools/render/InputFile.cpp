/*
 * Opens a WAV or AIFF file for reading, or says in words why it cannot be used. The container is
 * judged by the first bytes, never by the file's extension. openInput runs its checks in order,
 * from the file system through the opening bytes and the header to the length really on disk, and
 * the first that fails returns a null reader with its message. sniffContainer uses the first bytes
 * alone, for callers that only need to sort files.
 */
#include "InputFile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/stat.h>

namespace render
{
namespace
{
// Enough for a four-byte tag, a four-byte size and the four-byte form type at offset 8.
constexpr size_t kSniffBytes = 12;
using Opening = std::array<char, kSniffBytes>;

struct FileStart
{
    Opening bytes {};
    size_t size = 0;
    juce::String openError; // why the file could not be opened, if it could not

    bool hasTag (size_t offset, const char* tag) const
    {
        // The size test keeps a short file from matching on bytes that were never read; a tag at
        // offset 8 needs all 12.
        return offset + 4 <= size && std::equal (tag, tag + 4, bytes.begin() + (std::ptrdiff_t) offset);
    }
};

FileStart readStart (const juce::File& file)
{
    FileStart start;

    // A negative result from read is clamped to 0 before the cast, which would otherwise turn it
    // into a huge size. An empty file ends with size 0 and no openError.
    if (juce::FileInputStream stream (file); stream.openedOk())
        start.size = (size_t) std::max (0, stream.read (start.bytes.data(), (int) kSniffBytes));
    else
        start.openError = stream.getStatus().getErrorMessage();

    return start;
}

// Both tags must match, so a RIFF file of another form type, such as AVI, is `other`.
AudioContainer containerOf (const FileStart& start)
{
    if ((start.hasTag (0, "RIFF") || start.hasTag (0, "RF64")) && start.hasTag (8, "WAVE"))
        return AudioContainer::wav;

    if (start.hasTag (0, "FORM") && (start.hasTag (8, "AIFF") || start.hasTag (8, "AIFC")))
        return AudioContainer::aiff;

    return AudioContainer::other;
}

// Bytes outside printable ASCII become dots, so binary data cannot upset a terminal. The test
// holds whether char is signed or not: a byte from 0x80 up fails one bound or the other.
juce::String printable (const char* bytes, size_t size)
{
    juce::String text;

    for (size_t i = 0; i < size; ++i)
        text << (bytes[i] >= 0x20 && bytes[i] < 0x7f ? juce::String::charToString ((juce::juce_wchar) bytes[i]) : ".");

    return text;
}

// For the message about a file this tool does not read: what it seems to be.
juce::String describeContent (const FileStart& start)
{
    if (start.size == 0)
        return "the file is empty";

    const auto* bytes = start.bytes.data();
    // Where char is signed, 0xff would read as -1 and the comparisons and hex digits below would
    // go wrong.
    const auto* unsignedBytes = reinterpret_cast<const unsigned char*> (bytes);

    // openInput comes here only when containerOf found neither WAV nor AIFF, so these files have a
    // foreign form type or end before it.
    if (start.hasTag (0, "RIFF") || start.hasTag (0, "RF64") || start.hasTag (0, "FORM"))
        return "it is a " + printable (bytes, 4) + " file "
             + (start.size < kSniffBytes ? juce::String ("too short to name its form type")
                                         : "of form type \"" + printable (bytes + 8, 4) + "\"");

    struct Signature { const char* tag; size_t length; const char* name; };
    constexpr Signature known[] {
        { "fLaC", 4, "a FLAC file" }, { "OggS", 4, "an Ogg file" }, { "ID3", 3, "an MP3 file" },
        { "caff", 4, "a Core Audio file" }, { "MThd", 4, "a MIDI file" },
    };

    for (const auto& k : known)
        if (start.size >= k.length && std::equal (k.tag, k.tag + k.length, bytes))
            return juce::String ("it is ") + k.name;

    // An MPEG audio frame starts with eleven set bits: 0xff, then the top three of the next byte.
    // 0xfb passes, as 0xfb & 0xe0 is 0xe0.
    if (start.size >= 2 && unsignedBytes[0] == 0xff && (unsignedBytes[1] & 0xe0) == 0xe0)
        return "it is an MPEG audio file";

    juce::String hex;

    // Each byte takes two digits, so 0x0a shows as "0a"; files shorter than four bytes show what
    // they have.
    for (size_t i = 0; i < std::min (start.size, (size_t) 4); ++i)
        hex << juce::String::toHexString ((int) unsignedBytes[i]).paddedLeft ('0', 2) << " ";

    return "it starts with the bytes " + hex + "(\"" + printable (bytes, std::min (start.size, (size_t) 4)) + "\")";
}

// Null for `other` and `unopened`, which openInput reports as not being WAV or AIFF.
std::unique_ptr<juce::AudioFormat> formatFor (AudioContainer container)
{
    if (container == AudioContainer::wav)
        return std::make_unique<juce::WavAudioFormat>();

    if (container == AudioContainer::aiff)
        return std::make_unique<juce::AiffAudioFormat>();

    return {};
}

// The frames the file really holds, or nothing when the system refused to
// map it (errno says why). The readers take a file's length from its header
// and read silence past the end of a truncated file.
std::optional<juce::int64> framesOnDisk (juce::AudioFormat& format, const juce::File& file, juce::int64 promised)
{
    // The mapped reader counts only if it exists and reads the same length from the header;
    // otherwise the promised length is returned and passes the caller's comparison.
    if (std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped { format.createMemoryMappedReader (file) };
        mapped != nullptr && mapped->lengthInSamples == promised)
    {
        // Successful calls do not reset errno, so an old value would be taken for a mapping error
        // below.
        errno = 0;

        // The mapping is cut off at the file's end: with 1000 frames promised and 600 present, the
        // section is 600 long.
        if (mapped->mapEntireFile())
            return mapped->getMappedSection().getLength();

        // Without a system error the data lies wholly past the file's end.
        return errno == 0 ? std::optional<juce::int64> (0) : std::nullopt;
    }

    return promised;
}
} // namespace

AudioContainer sniffContainer (const juce::File& file)
{
    const auto start = readStart (file);
    // Kept apart from `other` so that a batch takes an unreadable file as an input that fails with
    // its reason, instead of ignoring it.
    return start.openError.isNotEmpty() ? AudioContainer::unopened : containerOf (start);
}

InputFile openInput (const juce::File& file)
{
    const auto path = file.getFullPathName();

    struct stat info {};

    // stat follows symbolic links, so the type checks below apply to a link's target.
    if (::stat (path.toRawUTF8(), &info) != 0)
        return { nullptr, "cannot read input " + path + ": no such file" };

    if (S_ISDIR (info.st_mode))
        return { nullptr, "cannot read input " + path + ": it is a folder (a batch, -o DIR, renders the files of a folder)" };

    // Tested before anything is opened, because opening a named pipe can block until a writer
    // appears.
    if (! S_ISREG (info.st_mode))
        return { nullptr, "cannot read input " + path + ": it is not a regular file" };

    if (! file.hasReadAccess())
        return { nullptr, "cannot read input " + path + ": permission denied" };

    const auto start = readStart (file);

    if (start.openError.isNotEmpty())
        return { nullptr, "cannot open input " + path + ": " + start.openError };

    const auto format = formatFor (containerOf (start));

    if (format == nullptr)
        return { nullptr, "cannot read input " + path + ": not a WAV or AIFF file (" + describeContent (start) + ")" };

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
        return { nullptr, "cannot open input " + path + ": " + stream->getStatus().getErrorMessage() };

    // The reader takes over the stream; `true` has the format delete it if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));

    if (reader == nullptr || reader->numChannels == 0)
        return { nullptr, "cannot read input " + path + ": its " + format->getFormatName()
                              + " header is damaged or uses an encoding this tool does not read" };

    const auto onDisk = framesOnDisk (*format, file, reader->lengthInSamples);

    if (! onDisk)
        return { nullptr, "cannot map input " + path + " to check its length: " + juce::String (std::strerror (errno)) };

    // Without this the missing frames would be rendered as silence.
    if (*onDisk < reader->lengthInSamples)
        return { nullptr, "input " + path + " is truncated: its header promises "
                              + juce::String (reader->lengthInSamples) + " frames, the file holds " + juce::String (*onDisk) };

    if (reader->numChannels != 1 && reader->numChannels != 2)
        return { nullptr, "input " + path + " has " + juce::String (reader->numChannels)
                              + " channels; only mono and stereo are supported" };

    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (! (reader->sampleRate > 0.0))
        return { nullptr, "input " + path + " has no valid sample rate" };

    return { std::move (reader), {} };
}
} // namespace render
