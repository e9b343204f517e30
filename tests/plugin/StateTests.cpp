/*
 * Sends processor state through save and restore, using both blobs the processor wrote and blobs
 * built by hand, then checks parameters, program, host notices and the bytes of the next save.
 * Reading and building share one envelope: four magic bytes, a four-byte length, the XML text and
 * a closing zero. A change to that layout therefore has to be made in stateText and blobFor alike,
 * and in the tests that patch bytes at fixed offsets. Where host notices matter, the listener is
 * attached only after the setup, so that what it records comes from the restore alone.
 */
#include <gtest/gtest.h>

#include "support/ProcessorHelpers.h"

#include <cstring>
#include <map>

namespace
{
juce::MemoryBlock saveState (FerrotoneProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// Skips the 8 header bytes and leaves out the closing zero, hence the 9: a blob of 109 bytes holds
// 100 bytes of text. The blob must be at least 9 bytes long, or the length goes negative.
juce::String stateText (const juce::MemoryBlock& state)
{
    return juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 9);
}

// A blob in the framework's envelope around the given XML text.
juce::MemoryBlock blobFor (const juce::String& xml)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.write ("VC2!", 4);
    // The length counts UTF-8 bytes rather than characters and leaves out the closing zero written
    // last.
    out.writeInt ((int) xml.getNumBytesAsUTF8());
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    return blob;
}

void restore (FerrotoneProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

// Whole steps for choices and switches, fractions for the continuous controls, so that a rounded
// or dropped value shows up. A parameter not listed here is not covered by the tests that loop
// over this table, so a new one has to be added by hand.
const std::pair<const char*, float> changedValues[] {
    { vk::param::kInputGain, -7.5f }, { vk::param::kOutputGain, 3.2f }, { vk::param::kSpeed, 0.0f }, { vk::param::kFormat, 3.0f },
    { vk::param::kFlux, 2.0f }, { vk::param::kDrive, 2.0f }, { vk::param::kCrosstalk, 12.3f }, { vk::param::kNoiseTrim, 4.4f },
    { vk::param::kHiss, 0.0f }, { vk::param::kWear, 55.5f }, { vk::param::kVuRef, 3.0f }, { vk::param::kOsLive, 0.0f },
    { vk::param::kOsRender, 7.0f }, { vk::param::kOsGlobal, 1.0f },
};
} // namespace

TEST (PluginState, IsOneLineOfXmlInTheFrameworkEnvelope)
{
    FerrotoneProcessor processor;
    const auto state = saveState (processor);
    const auto* bytes = static_cast<const unsigned char*> (state.getData());

    // Stops the test here if the blob is too short, because the reads at fixed offsets and the
    // unsigned subtraction of 9 below rely on it.
    ASSERT_GT (state.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);

    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length, state.getSize() - 9);
    EXPECT_EQ (bytes[state.getSize() - 1], 0);

    // The expected start pins the exact spelling, including the single space where a line break
    // could stand between the declaration and the root tag.
    const auto text = stateText (state);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS program=\"Studio Default\"><PARAM ")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.contains ("<PARAM id=\"speed\" value=\"2.0\"/>")) << text;
}

TEST (PluginState, RestoresEveryParameter)
{
    FerrotoneProcessor processor;
    for (const auto& [id, value] : changedValues)
        test::setRaw (processor, id, value);

    const auto state = saveState (processor);

    // A new instance has never seen these values, so they can only have come from the blob.
    FerrotoneProcessor other;
    restore (other, state);
    for (const auto& [id, value] : changedValues)
        EXPECT_NEAR (test::getRaw (other, id), value, 1.0e-5f) << id;

    // And back again on the same instance after changing everything.
    for (const auto& [id, value] : changedValues)
        test::setRaw (processor, id, value + 1.0f);
    restore (processor, state);
    for (const auto& [id, value] : changedValues)
        EXPECT_NEAR (test::getRaw (processor, id), value, 1.0e-5f) << id;
}

TEST (PluginState, DropsObsoleteSkinEntries)
{
    // One obsolete entry stands before the real one and one after it, so removing just the first
    // would fail, and so would losing the entry between them.
    FerrotoneProcessor processor;
    restore (processor, blobFor ("<PARAMS><PARAM id=\"skin\" value=\"3\"/><PARAM id=\"wear\" value=\"40.0\"/>"
                                 "<PARAM id=\"skin\" value=\"1\"/></PARAMS>"));

    EXPECT_NEAR (test::getRaw (processor, vk::param::kWear), 40.0f, 1.0e-5f);
    EXPECT_FALSE (processor.parameters.state.getChildWithProperty ("id", "skin").isValid());
    EXPECT_FALSE (stateText (saveState (processor)).contains ("skin"));
}

// The wear value is set beforehand and left out of the blob; it has to stay at 25 rather than fall
// back to its default.
TEST (PluginState, AcceptsTheRootTagInAnyCaseAndKeepsMissingValues)
{
    FerrotoneProcessor processor;
    test::setRaw (processor, vk::param::kWear, 25.0f);
    restore (processor, blobFor ("<params><PARAM id=\"speed\" value=\"3.0\"/></params>"));

    EXPECT_EQ (test::getRaw (processor, vk::param::kSpeed), 3.0f);
    EXPECT_EQ (test::getRaw (processor, vk::param::kWear), 25.0f);
}

TEST (PluginState, IgnoresMalformedBlobs)
{
    const auto valid = blobFor ("<PARAMS><PARAM id=\"speed\" value=\"0.0\"/></PARAMS>");
    juce::MemoryBlock zeroLength (valid);
    // Overwrites bytes 4 to 7, the length field, and leaves the magic and the text intact, so the
    // length is the only reason to refuse this blob.
    zeroLength.copyFrom ("\0\0\0\0", 4, 4);
    juce::MemoryBlock wrongMagic (valid);
    wrongMagic.copyFrom ("VC3!", 0, 4);

    // The rows built on otherwise good XML ask for speed 0.0 while a new processor has 2.0, so
    // wrongly accepting one changes the saved text.
    const struct { const char* name; juce::MemoryBlock blob; } cases[] {
        { "four bytes",     juce::MemoryBlock ("VC2!", 4) },
        { "zero length",    zeroLength },
        { "wrong magic",    wrongMagic },
        { "not xml",        blobFor ("this is not <xml") },
        { "wrong root tag", blobFor ("<STATE><PARAM id=\"speed\" value=\"0.0\"/></STATE>") },
        { "empty",          juce::MemoryBlock() },
    };

    for (const auto& c : cases)
    {
        // A new processor for each row keeps one case from hiding or causing a failure in the
        // next.
        FerrotoneProcessor processor;
        const auto before = stateText (saveState (processor));
        restore (processor, c.blob);
        EXPECT_EQ (stateText (saveState (processor)), before) << c.name;
    }
}

TEST (PluginState, CutsALengthFieldLargerThanTheData)
{
    auto blob = blobFor ("<PARAMS><PARAM id=\"speed\" value=\"1.0\"/></PARAMS>");
    const std::uint32_t huge = 100000;
    // The field now claims 100000 bytes where 48 bytes of text follow. The restore has to stop at
    // the end of the data and still find the complete XML.
    blob.copyFrom (&huge, 4, 4);

    FerrotoneProcessor processor;
    restore (processor, blob);
    EXPECT_EQ (test::getRaw (processor, vk::param::kSpeed), 1.0f);
}

namespace
{
// Keeps the last value told for each parameter index, so an index missing from the map was never
// announced. The program flag stays set once any notice has raised it.
struct ProgramChanges final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { told[index] = value; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { programChanged |= details.programChanged; }

    std::map<int, float> told;
    bool programChanged = false;
};
} // namespace

// A host may hold a value between two legal ones (a switch at 0.567 counts as
// on, a choice between two steps). A restore must tell it every value, even
// those the plug-in already ran with, so that the host shows the state's.
TEST (PluginState, TellsTheHostEveryValueItRestores)
{
    FerrotoneProcessor saved;
    const auto state = saveState (saved);

    FerrotoneProcessor processor;
    // Moves each parameter to an in-between position on the side of the middle it is already on,
    // so a switch keeps its on or off meaning while its raw value differs from the saved one.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.567f : 0.04f);

    ProgramChanges host;
    processor.addListener (&host);
    restore (processor, state);
    processor.removeListener (&host);

    const auto& expected = saved.getParameters();
    for (int i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (processor.getParameters()[i]->getValue(), expected[i]->getValue()) << i;
        // Has to come before the lookup below, since indexing the map would insert a zero for a
        // missing entry, and that could pass for a value of 0.
        ASSERT_EQ (host.told.count (i), 1u) << i;
        EXPECT_EQ (host.told[i], expected[i]->getValue()) << i;
    }
}

// The state records the program it was saved under, and the host's program
// follows a restore; a state without one leaves the program as it is.
TEST (PluginState, RestoresTheProgramItWasSavedUnder)
{
    FerrotoneProcessor saved;
    saved.setCurrentProgram (6);
    const auto underProgram6 = saveState (saved);
    saved.setCurrentProgram (0);
    const auto underProgram0 = saveState (saved);
    EXPECT_TRUE (stateText (underProgram0).contains ("<PARAMS program=\"Studio Default\">")) << stateText (underProgram0);

    FerrotoneProcessor processor;
    // A new processor already stands at program 0, so it is moved to 6 first; otherwise the
    // restore would have no program change to announce.
    processor.setCurrentProgram (6);
    ProgramChanges host;
    processor.addListener (&host);
    restore (processor, underProgram0);
    processor.removeListener (&host);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (host.programChanged);

    restore (processor, underProgram6);
    EXPECT_EQ (processor.getCurrentProgram(), 6);
    // Speed 3.0 belongs to program 6 and differs from the default of 2.0, which shows that the
    // values came back along with the program number.
    EXPECT_EQ (test::getRaw (processor, vk::param::kSpeed), 3.0f);

    // This state names no program, so the number stays at 6 even though the restored speed no
    // longer matches that program.
    restore (processor, blobFor ("<PARAMS><PARAM id=\"speed\" value=\"0.0\"/></PARAMS>"));
    EXPECT_EQ (processor.getCurrentProgram(), 6);
    EXPECT_EQ (test::getRaw (processor, vk::param::kSpeed), 0.0f);
}

// What a restore takes in, the next save gives out byte for byte: the
// entries in the order the state listed them, and the program.
TEST (PluginState, SavesAgainExactlyAsItWasRestored)
{
    FerrotoneProcessor processor;
    // The program has to be chosen before the values are set, because choosing one sets parameters
    // itself and would overwrite them.
    processor.setCurrentProgram (3);
    for (const auto& [id, value] : changedValues)
        test::setRaw (processor, id, value);
    const auto state = saveState (processor);

    FerrotoneProcessor other;
    restore (other, state);
    EXPECT_EQ (saveState (other), state) << stateText (saveState (other));

    // Lists wear before speed and names no program. The next save must keep that order and still
    // carry the name of program 3, left over from the restore above.
    const auto reordered = blobFor ("<PARAMS><PARAM id=\"wear\" value=\"40.0\"/><PARAM id=\"speed\" value=\"1.0\"/></PARAMS>");
    restore (other, reordered);
    // Checks only how the text begins, so entries for parameters the blob did not list may follow.
    EXPECT_TRUE (stateText (saveState (other)).contains ("<PARAMS program=\"Pushed Drum Bus\"><PARAM id=\"wear\" value=\"40.0\"/>"
                                                         "<PARAM id=\"speed\" value=\"1.0\"/>"))
        << stateText (saveState (other));
}
