// The built LV2 bundle in a plain LV2 host on Debian's lilv, apart from the
// framework's own hosting: a control port for every parameter, which the host
// owns and reads, the bundle's presets and the mono plug-in. The plug-in's own
// values are read from the state it saves, so that the test sees both sides.
#include "UridMap.h"

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 256;
// Both atom buffers take this many bytes. They are held as 2048 words of 64 bits, which gives the
// 8-byte alignment that LV2 atoms need.
constexpr std::size_t kSequenceBytes = 16384;
const std::string kStereoUri = FERROTONE_LV2_URI;
const std::string kMonoUri = FERROTONE_LV2_URI ":mono";

using Values = std::map<std::string, float>;

// Raw defaults: the numbers, choice indices and switches as the plug-in's
// parameters hold them, keyed by the parameter IDs that name the ports.
const Values kDefaults {
    { "inputGain", 0.0f }, { "outputGain", 0.0f }, { "speed", 2.0f }, { "format", 0.0f }, { "flux", 1.0f },
    { "drive", 1.0f }, { "crosstalk", 70.0f }, { "noiseTrim", 0.0f }, { "hiss", 1.0f }, { "wear", 0.0f },
    { "vuRef", 0.0f }, { "osLive", 2.0f }, { "osRender", 4.0f }, { "osGlobal", 0.0f },
};

// Each value differs from its default and is exact in a float, so the tests can compare for
// equality. The set mixes plain numbers, a switch and choices at both ends of their ranges: speed
// 0 and osRender 7.
const Values kChanges { { "inputGain", 3.5f }, { "wear", 42.5f }, { "speed", 0.0f }, { "osRender", 7.0f }, { "hiss", 0.0f } };

Values defaultsWith (const Values& changes)
{
    auto values = kDefaults;

    for (const auto& [id, value] : changes)
        values[id] = value;

    return values;
}

// The size check catches surplus ids, and the loop catches absent or different ones. The checks
// are non-fatal, so one call reports all the mismatches.
void expectValues (const Values& actual, const Values& expected, const std::string& what)
{
    EXPECT_EQ (actual.size(), expected.size()) << what;

    for (const auto& [id, value] : expected)
    {
        const auto it = actual.find (id);

        if (it == actual.end())
            ADD_FAILURE() << what << ": no value for " << id;
        else
            EXPECT_EQ (it->second, value) << what << ": " << id;
    }
}

// Owns the lilv world with just the tested bundle in it, so plug-ins installed on the machine play
// no part. Plug-ins, nodes and instances taken from it must not be used after it is gone.
struct World
{
    World()
    {
        // A bundle URI has to end in a slash, because the relative URIs inside the bundle are
        // resolved against it.
        auto* bundle = lilv_new_file_uri (world, nullptr, (std::string (FERROTONE_LV2_BUNDLE) + "/").c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
    }

    ~World() { lilv_world_free (world); }

    // The node serves only as the lookup key and is freed at once. The result belongs to the world
    // and is null when the bundle holds no plug-in of that URI.
    const LilvPlugin* plugin (const std::string& uri) const
    {
        auto* node = lilv_new_uri (world, uri.c_str());
        const auto* found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
        lilv_node_free (node);
        return found;
    }

    LilvWorld* world = lilv_world_new();
};

// Frees its node at the end of the scope. A copy would free the same node twice, so pass the inner
// pointer on instead.
struct Node
{
    Node (LilvWorld* world, const char* uri) : node (lilv_new_uri (world, uri)) {}
    ~Node() { lilv_node_free (node); }
    LilvNode* node;
};

// The decoding of the framework's base-64 text ("size.characters", six bits a
// character from the lowest bit up), in which the plug-in stores its state.
std::vector<unsigned char> decodeStateText (const std::string& text)
{
    // The dot is also the digit for zero. The first dot in the text is still the separator,
    // because only decimal digits come before it.
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto dot = text.find ('.');
    // The bytes start at zero, so the loop below has to write only the set bits. Text without a
    // leading number, such as an empty string, makes std::stoul throw, which fails the test.
    std::vector<unsigned char> bytes ((std::size_t) std::stoul (text.substr (0, dot)));
    std::size_t bit = 0;

    for (auto c : text.substr (dot + 1))
    {
        const auto value = alphabet.find (c);

        // A character outside the alphabet is skipped without moving the bit position. The size
        // test drops the padding: one byte takes two characters, thus 12 bits, of which the last
        // four have no place. For example, "1.VA" gives 22 + 1 * 64 = 86, the letter V.
        for (int i = 0; i < 6 && value != std::string::npos; ++i, ++bit)
            if ((value >> i) & 1u && bit / 8 < bytes.size())
                bytes[bit / 8] |= (unsigned char) (1u << (bit % 8));
    }

    return bytes;
}

// The framework's text form of a state blob, as the plug-in stores it.
std::string encodeStateText (const std::string& blob)
{
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::string text = std::to_string (blob.size()) + ".";

    // Takes six bits at a time, lowest first, across byte borders. The letter V is 86: its low six
    // bits are 22, which is V in the alphabet, and the two left over are 1, which is A, so the
    // text is "1.VA".
    for (std::size_t bit = 0; bit < blob.size() * 8; bit += 6)
    {
        unsigned value = 0;

        // Stops at the end of the blob, so the bits missing from the last character stay zero.
        for (std::size_t i = 0; i < 6 && (bit + i) / 8 < blob.size(); ++i)
            value |= (((unsigned char) blob[(bit + i) / 8] >> ((bit + i) % 8)) & 1u) << i;

        text += alphabet[value];
    }

    return text;
}

// The parameter values of a state blob: each PARAM element's id and value.
Values valuesInStateBlob (const std::vector<unsigned char>& blob)
{
    Values values;

    // The XML follows an eight-byte header, the mark and four more bytes. A blob without the mark
    // or with nothing after the header gives an empty map, which then fails the size check in
    // expectValues.
    if (blob.size() <= 8 || std::memcmp (blob.data(), "VC2!", 4) != 0)
        return values;

    const std::string xml (blob.begin() + 8, blob.end());

    // The space in the search text keeps the enclosing PARAMS element from matching.
    for (auto pos = xml.find ("<PARAM "); pos != std::string::npos; pos = xml.find ("<PARAM ", pos + 1))
    {
        // Searches forward from the current element, so id and value may come in either order, but
        // the element must have both. The added 2 steps over the equals sign and the opening
        // quote.
        const auto attribute = [&] (const std::string& name)
        {
            const auto start = xml.find (name + "=\"", pos) + name.size() + 2;
            return xml.substr (start, xml.find ('"', start) - start);
        };

        // A repeated id would keep its last value here. Text that is not a number makes std::stof
        // throw.
        values[attribute ("id")] = std::stof (attribute ("value"));
    }

    return values;
}

// One instance with every port connected and its control ports at their
// defaults, run block by block as a host does.
class Instance
{
public:
    // If the plug-in is not found or refuses to start, instance stays null and the rest is left
    // undone. Callers must check isValid() before they run it or touch its state. The object must
    // stay at its address, as the options, features and ports point into it.
    Instance (World& w, const std::string& uri) : world (w), plugin (w.plugin (uri))
    {
        if (plugin == nullptr)
            return;

        const auto intType = urids.map (LV2_ATOM__Int);
        // Promises blocks of 1 to 256 frames and names the size of the sequence buffers. The
        // values are passed as pointers to members, so they live as long as the instance, and the
        // zeroed entry ends the list.
        options = { { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t), intType, &one },
                    { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), intType, &maxBlockLength },
                    { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (std::int32_t), intType, &sequenceBytes },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

        features = { { LV2_URID__map, &urids.mapFeature },
                     { LV2_URID__unmap, &urids.unmapFeature },
                     { LV2_OPTIONS__options, options.data() },
                     { LV2_BUF_SIZE__boundedBlockLength, nullptr } };

        // The pointers go to elements of the features vector, so that vector must already be
        // complete and must not grow afterwards. The null pointer added below ends the list for
        // the plug-in.
        for (auto& f : features)
            featureList.push_back (&f);

        featureList.push_back (nullptr);

        instance = lilv_plugin_instantiate (plugin, kSampleRate, featureList.data());

        if (instance == nullptr)
            return;

        lv2_atom_forge_init (&forge, &urids.mapFeature);
        // LV2 wants all ports connected before the first run and the instance activated before it,
        // hence this order.
        connectPorts();
        lilv_instance_activate (instance);
    }

    ~Instance()
    {
        // Undoes the constructor in reverse. The null test covers a plug-in that never started,
        // which has nothing to deactivate or free.
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool isValid() const { return instance != nullptr; }

    // What the host holds in the parameters' ports, and sets there.
    const Values& controls() const { return parameterPorts; }
    // Writes the float that the port is connected to, so the plug-in sees it at the next run().
    // The at() throws on an unknown symbol, where operator[] would add a value that no port reads.
    void setControl (const std::string& symbol, float value) { parameterPorts.at (symbol) = value; }

    std::size_t numAudioChannels() const { return audioIn.size(); }

    // One block with `firstChannel` (kBlockSize samples) on the first channel
    // and silence on the others, or with silence on all; the output.
    std::vector<std::vector<float>> run (const std::vector<float>& firstChannel = {})
    {
        // Clears the samples of the previous block, which would otherwise sound again on a call
        // without a signal.
        for (auto& channel : audioIn)
            std::fill (channel.begin(), channel.end(), 0.0f);

        std::copy (firstChannel.begin(), firstChannel.end(), audioIn[0].begin());

        // Writes a fresh sequence without events into the input buffer for each block, so the
        // plug-in gets a valid but empty event port. The pop closes the frame that the head
        // opened.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (inputBuffer.data()), kSequenceBytes);
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_sequence_head (&forge, &frame, 0);
        lv2_atom_forge_pop (&forge, &frame);
        output->atom.type = 0;
        // Before a run, the size of an output atom tells the plug-in how much room lies behind the
        // header: 16384 - 8 = 16376 bytes. It is set anew for each block, because the plug-in may
        // write its own size there.
        output->atom.size = (std::uint32_t) (kSequenceBytes - sizeof (LV2_Atom));
        lilv_instance_run (instance, kBlockSize);
        // Returns a copy, so a result stays as it was when later blocks overwrite the port
        // buffers.
        return audioOut;
    }

    // The plug-in's own values: the parameters in the state it saves.
    Values pluginValues() { return valuesInStateBlob (decodeStateText (saveStateText())); }

    // The plug-in's state as the host stores it.
    std::string saveStateText()
    {
        std::string text;
        // The lambda captures nothing, so it converts to the C callback, and the target string
        // travels as the handle. The key is ignored and a further property would replace the text,
        // so this suits a plug-in that stores one string.
        const auto store = [] (LV2_State_Handle handle, std::uint32_t, const void* value, std::size_t size, std::uint32_t,
                               std::uint32_t) -> LV2_State_Status
        {
            // The stored size may count a closing zero. strnlen leaves it out and still reads no
            // further than the given size.
            static_cast<std::string*> (handle)->assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
            return LV2_STATE_SUCCESS;
        };

        stateInterface()->save (lilv_instance_get_handle (instance), store, &text, 0, featureList.data());
        return text;
    }

    // A restore of the plug-in's state alone, with no port values, as from a
    // session saved before the parameters had ports.
    void restoreStateTextOnly (const std::string& text)
    {
        struct Source
        {
            // A reference, not a copy: the caller's text has to last until restore() has returned,
            // which it does here.
            const std::string& text;
            LV2_URID key, stringType;
        } source { text, urids.map (FERROTONE_LV2_URI ":StateString"), urids.map (LV2_ATOM__String) };

        const auto retrieve = [] (LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                                  std::uint32_t* flags) -> const void*
        {
            const auto& s = *static_cast<const Source*> (handle);

            // Null tells the plug-in that the state has no property under that key.
            if (key != s.key)
                return nullptr;

            *size = s.text.size() + 1;
            *type = s.stringType;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return s.text.c_str();
        };

        // Calls the plug-in directly rather than through lilv, so setPortValue never runs and the
        // host's ports keep what they held.
        stateInterface()->restore (lilv_instance_get_handle (instance), retrieve, &source, 0, featureList.data());
    }

    // A host's save and restore through lilv: the plug-in's state with the
    // host's port values.
    LilvState* saveState()
    {
        // The four null pointers are directories for files, which this state does not use. lilv
        // asks getPortValue for the control inputs and stores those it gets a value for. The
        // caller owns the result and frees it with lilv_state_free.
        return lilv_state_new_from_instance (plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr, nullptr,
                                             getPortValue, this, 0, featureList.data());
    }

    void restoreState (const LilvState* state)
    {
        // Brings back both the plug-in's own state and the port values, the latter through
        // setPortValue. The plug-in reads the changed ports only in the next block, so run() has
        // to follow before the two sides are compared.
        lilv_state_restore (state, instance, setPortValue, this, 0, featureList.data());
    }

    LilvState* loadPreset (const LilvNode* preset)
    {
        // The preset's data must already be in the world through lilv_world_load_resource. The
        // caller frees the result.
        return lilv_state_new_from_world (world.world, &urids.mapFeature, preset);
    }

private:
    const LV2_State_Interface* stateInterface() const
    {
        return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    }

    static const void* getPortValue (const char* symbol, void* self, std::uint32_t* size, std::uint32_t* type)
    {
        auto& instance = *static_cast<Instance*> (self);
        const auto it = instance.parameterPorts.find (symbol);

        // Ports outside parameterPorts, such as "freeWheeling", have no value to save. Null keeps
        // them out of the state.
        if (it == instance.parameterPorts.end())
            return nullptr;

        *size = sizeof (float);
        *type = instance.urids.map (LV2_ATOM__Float);
        return &it->second;
    }

    static void setPortValue (const char* symbol, void* self, const void* value, std::uint32_t size, std::uint32_t type)
    {
        auto& instance = *static_cast<Instance*> (self);
        const auto it = instance.parameterPorts.find (symbol);

        // A state may name only parameter ports and give them floats. A wrapper port or another
        // type fails the test instead of being passed over.
        if (it != instance.parameterPorts.end() && size == sizeof (float) && type == instance.urids.map (LV2_ATOM__Float))
            std::memcpy (&it->second, value, sizeof (float));
        else
            ADD_FAILURE() << "a port value the host cannot take: " << symbol;
    }

    void connectPorts()
    {
        Node audio (world.world, LILV_URI_AUDIO_PORT), control (world.world, LILV_URI_CONTROL_PORT),
             input (world.world, LILV_URI_INPUT_PORT);
        // Control ports that are not parameters. They are connected like the others but kept
        // apart, so that controls() can be compared with kDefaults.
        const std::set<std::string> wrapperPorts { "latency", "freeWheeling", "enabled" };
        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        // Filled by port index for all ports, although only the control ports use their entries.
        std::vector<float> defaults (numPorts);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

        // The maps keep their elements in place, and a vector moved as the
        // outer one grows keeps its buffer, so the addresses stay valid.
        for (std::uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));

            if (lilv_port_is_a (plugin, port, audio.node))
            {
                // Each audio port gets a buffer of its own, in port order. The first element of
                // audioIn and of audioOut is therefore the first channel.
                auto& buffers = lilv_port_is_a (plugin, port, input.node) ? audioIn : audioOut;
                lilv_instance_connect_port (instance, i, buffers.emplace_back (kBlockSize).data());
            }
            else if (lilv_port_is_a (plugin, port, control.node))
            {
                // Output controls join the wrapper's ports here: the plug-in writes them, so the
                // host has nothing to set or save.
                auto& values = wrapperPorts.count (symbol) != 0 || ! lilv_port_is_a (plugin, port, input.node)
                                   ? otherControls : parameterPorts;
                // emplace returns the entry's position, and the port is connected straight to the
                // float in the map. Changing the map's value is thus all it takes to move the
                // control.
                lilv_instance_connect_port (instance, i, &values.emplace (symbol, defaults[i]).first->second);
            }
            else
            {
                // What is neither audio nor control is an event port. The one named "in" reads the
                // input sequence and any other writes to the output buffer.
                lilv_instance_connect_port (instance, i, symbol == "in" ? inputBuffer.data() : outputBuffer.data());
            }
        }
    }

    World& world;
    const LilvPlugin* plugin;
    UridMap urids;
    std::int32_t one = 1, maxBlockLength = kBlockSize, sequenceBytes = (std::int32_t) kSequenceBytes;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featureList;
    // Null until the plug-in has started, which isValid() and the destructor rely on.
    LilvInstance* instance = nullptr;

    std::vector<std::vector<float>> audioIn, audioOut;
    Values parameterPorts, otherControls;
    std::vector<std::uint64_t> inputBuffer = std::vector<std::uint64_t> (kSequenceBytes / 8);
    std::vector<std::uint64_t> outputBuffer = std::vector<std::uint64_t> (kSequenceBytes / 8);
    // A view into outputBuffer. Members are initialised in the order of their declaration, so this
    // must stay below it.
    LV2_Atom_Sequence* output = reinterpret_cast<LV2_Atom_Sequence*> (outputBuffer.data());
    LV2_Atom_Forge forge {};
};

using StatePtr = std::unique_ptr<LilvState, decltype (&lilv_state_free)>;
} // namespace

class Lv2Host : public testing::Test
{
protected:
    // Each test gets a new world. A bundle that does not load stops the test here, before its body
    // can use a null plug-in.
    void SetUp() override
    {
        ASSERT_NE (world.plugin (kStereoUri), nullptr) << "the bundle at " FERROTONE_LV2_BUNDLE " does not load";
    }

    // An instance whose host set kChanges on its ports before its first block.
    std::unique_ptr<Instance> changedInstance()
    {
        auto instance = std::make_unique<Instance> (world, kStereoUri);

        // The ASSERT macros need a function that returns void, so failure is passed on as null and
        // the caller asserts.
        if (! instance->isValid())
            return nullptr;

        for (const auto& [id, value] : kChanges)
            instance->setControl (id, value);

        // The plug-in reads its ports while running, so this block is what carries the changes
        // over to it.
        instance->run();
        return instance;
    }

    World world;
};

// Each port as hosts present it: symbol, name, range and kind.
TEST_F (Lv2Host, DescribesEveryParameterAsAControlPort)
{
    const auto* plugin = world.plugin (kStereoUri);
    Node integer (world.world, LV2_CORE__integer), enumeration (world.world, LV2_CORE__enumeration),
         toggled (world.world, LV2_CORE__toggled);

    // The kind decides which port properties are expected: a switch is toggled, a choice is both
    // an enumeration and an integer, and a number has none of the three. Only choices have a label
    // to check.
    const struct { const char* symbol; const char* name; float minimum, maximum; const char* kind; const char* defaultLabel; } ports[] {
        { "inputGain",  "Input Gain",  -24.0f, 24.0f,  "number", nullptr },
        { "outputGain", "Output Gain", -24.0f, 24.0f,  "number", nullptr },
        { "speed",      "Speed",       0.0f,   3.0f,   "choice", "15 ips" },
        { "format",     "Format",      0.0f,   3.0f,   "choice", "2 in" },
        { "flux",       "Flux",        0.0f,   2.0f,   "choice", "355 nWb/m" },
        { "drive",      "Drive",       0.0f,   2.0f,   "choice", "Mid" },
        { "crosstalk",  "Crosstalk",   0.0f,   100.0f, "number", nullptr },
        { "noiseTrim",  "Noise",       -12.0f, 12.0f,  "number", nullptr },
        { "hiss",       "Hiss",        0.0f,   1.0f,   "switch", nullptr },
        { "wear",       "Wear",        0.0f,   100.0f, "number", nullptr },
        { "vuRef",      "0 VU Ref",    0.0f,   4.0f,   "choice", "-18" },
        { "osLive",     "OS Live",     0.0f,   4.0f,   "choice", "4x" },
        { "osRender",   "OS Render",   0.0f,   7.0f,   "choice", "16x" },
        { "osGlobal",   "OS Global",   0.0f,   1.0f,   "switch", nullptr },
    };

    // Both lists must grow together when a parameter is added. Otherwise the new one would go
    // without a check of its port.
    ASSERT_EQ (std::size (ports), kDefaults.size());
    // The comparison is strict, so the first parameter cannot be port 0 and no index may repeat or
    // go back.
    std::uint32_t lastIndex = 0;

    for (const auto& expected : ports)
    {
        SCOPED_TRACE (expected.symbol);
        auto* symbol = lilv_new_string (world.world, expected.symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbol);
        lilv_node_free (symbol);
        ASSERT_NE (port, nullptr);

        // In the parameters' host order.
        EXPECT_GT (lilv_port_get_index (plugin, port), lastIndex);
        lastIndex = lilv_port_get_index (plugin, port);

        auto* name = lilv_port_get_name (plugin, port);
        EXPECT_STREQ (lilv_node_as_string (name), expected.name);
        lilv_node_free (name);

        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range (plugin, port, &def, &min, &max);
        EXPECT_EQ (lilv_node_as_float (def), kDefaults.at (expected.symbol));
        EXPECT_EQ (lilv_node_as_float (min), expected.minimum);
        EXPECT_EQ (lilv_node_as_float (max), expected.maximum);

        const std::string kind = expected.kind;
        EXPECT_EQ (lilv_port_has_property (plugin, port, toggled.node), kind == "switch");
        EXPECT_EQ (lilv_port_has_property (plugin, port, enumeration.node), kind == "choice");
        EXPECT_EQ (lilv_port_has_property (plugin, port, integer.node), kind == "choice");

        if (expected.defaultLabel != nullptr)
        {
            auto* points = lilv_port_get_scale_points (plugin, port);
            // Choices count from 0, so the number of labels less one is the maximum: the 8 labels
            // of osRender end at 7.
            EXPECT_EQ ((float) lilv_scale_points_size (points) - 1.0f, expected.maximum);
            std::string labelAtDefault;

            LILV_FOREACH (scale_points, i, points)
            {
                const auto* point = lilv_scale_points_get (points, i);
                // Finds the label by its value and not by its place in the list. For speed, the
                // default 2 has to lead to "15 ips". Without a match the label stays empty and the
                // check below fails.
                if (lilv_node_as_float (lilv_scale_point_get_value (point)) == lilv_node_as_float (def))
                    labelAtDefault = lilv_node_as_string (lilv_scale_point_get_label (point));
            }

            EXPECT_EQ (labelAtDefault, expected.defaultLabel);
            lilv_scale_points_free (points);
        }

        lilv_node_free (def);
        lilv_node_free (min);
        lilv_node_free (max);
    }
}

TEST_F (Lv2Host, StartsAtTheDefaultsOnBothSides)
{
    Instance instance (world, kStereoUri);
    ASSERT_TRUE (instance.isValid());

    // Checked before any block has run, so these are the defaults that the bundle describes. The
    // check after the run covers those of the plug-in itself.
    expectValues (instance.controls(), kDefaults, "the host's ports");
    instance.run();
    expectValues (instance.pluginValues(), kDefaults, "the plug-in");
}

// As `jalv -c inputGain=3.5` does: the host sets ports by their symbols, before
// the first block and while running.
TEST_F (Lv2Host, TakesValuesTheHostSetsByName)
{
    const auto instance = changedInstance();
    ASSERT_NE (instance, nullptr);
    expectValues (instance->pluginValues(), defaultsWith (kChanges), "before the first block");

    instance->setControl ("inputGain", -6.0f);
    instance->setControl ("drive", 2.0f);
    instance->run();

    // The earlier changes have to last: wear stays at 42.5 while inputGain goes from 3.5 to -6.
    auto later = defaultsWith (kChanges);
    later["inputGain"] = -6.0f;
    later["drive"] = 2.0f;
    expectValues (instance->pluginValues(), later, "while running");
}

TEST_F (Lv2Host, RestoresASavedStateOnBothSides)
{
    const auto source = changedInstance();
    Instance restored (world, kStereoUri);
    ASSERT_NE (source, nullptr);
    ASSERT_TRUE (restored.isValid());

    StatePtr state (source->saveState(), &lilv_state_free);
    ASSERT_NE (state, nullptr);

    // One block at the defaults first, so the restore has to replace values that the plug-in has
    // already taken from its ports.
    restored.run();
    restored.restoreState (state.get());
    restored.run();

    expectValues (restored.controls(), defaultsWith (kChanges), "the host's ports");
    expectValues (restored.pluginValues(), defaultsWith (kChanges), "the plug-in");
}

// A session saved before the parameters had ports holds the plug-in's state
// alone: the host leaves its ports at the defaults, and the plug-in keeps what
// it restored.
TEST_F (Lv2Host, KeepsTheValuesOfAStateWithoutPortValues)
{
    const auto source = changedInstance();
    Instance restored (world, kStereoUri);
    ASSERT_NE (source, nullptr);
    ASSERT_TRUE (restored.isValid());

    restored.run();
    restored.restoreStateTextOnly (source->saveStateText());

    // The ports still hold the defaults in these blocks. A plug-in that copied its ports in each
    // block, instead of following their changes, would put wear back from 42.5 to 0.
    for (int block = 0; block < 3; ++block)
        restored.run();

    expectValues (restored.pluginValues(), defaultsWith (kChanges), "the plug-in");

    // A later change of the host's still counts.
    restored.setControl ("wear", 10.0f);
    // The port moves from 0 to 10, and that change must win over the restored 42.5.
    restored.run();
    EXPECT_EQ (restored.pluginValues().at ("wear"), 10.0f);
}

// Crafted states handed to the LV2 state interface: a refused one leaves the
// plug-in as it was, an accepted one gives it only known parameters with
// finite values.
TEST_F (Lv2Host, RefusesOrCleansCraftedStates)
{
    const auto repeated = [] (const std::string& piece, std::size_t times)
    {
        std::string text;
        for (std::size_t i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    const auto envelope = [] (const std::string& xml)
    {
        const auto length = (std::uint32_t) xml.size();
        std::string blob ("VC2!");
        // The length goes in with its lowest byte first: 300 would become the bytes 44, 1, 0, 0.
        // It counts the XML without the zero that closes the blob.
        for (int i = 0; i < 4; ++i)
            blob += (char) ((length >> (8 * i)) & 0xffu);
        return blob + xml + std::string (1, '\0');
    };
    const auto wear60 = std::string ("<PARAM id=\"wear\" value=\"60\"/>");

    // A wear of 25 afterwards means the state was refused as a whole, even where it holds a valid
    // wear of 60. In the last case the state is accepted: "tone" is dropped, and the first wear,
    // 60, counts over the later 5.
    const struct { const char* name; std::string xml; float wearAfter; } cases[] {
        { "nested 30,000 levels", "<PARAMS>" + wear60 + repeated ("<a>", 30000) + repeated ("</a>", 30000) + "</PARAMS>", 25.0f },
        { "2 MB", "<PARAMS>" + wear60 + "<PARAM id=\"x\" value=\"" + std::string (2u << 20, '1') + "\"/></PARAMS>", 25.0f },
        { "wear nan", "<PARAMS><PARAM id=\"wear\" value=\"nan\"/></PARAMS>", 25.0f },
        { "an unknown and a repeated parameter", "<PARAMS>" + wear60 + "<PARAM id=\"tone\" value=\"1\"/><PARAM id=\"wear\" value=\"5\"/></PARAMS>", 60.0f },
    };

    for (const auto& c : cases)
    {
        // A new instance for each case, so that nothing carries over from the one before.
        Instance instance (world, kStereoUri);
        ASSERT_TRUE (instance.isValid());
        // 25 is neither the default 0 nor a value in the states, so a reset to the defaults would
        // also show up.
        instance.setControl ("wear", 25.0f);
        instance.run();

        instance.restoreStateTextOnly (encodeStateText (envelope (c.xml)));
        instance.run();

        const auto values = instance.pluginValues();
        EXPECT_EQ (values.size(), 14u) << c.name;
        EXPECT_EQ (values.count ("tone"), 0u) << c.name;
        // Fatal, because at() in the next check would throw without the entry.
        ASSERT_EQ (values.count ("wear"), 1u) << c.name;
        EXPECT_EQ (values.at ("wear"), c.wearAfter) << c.name;
    }
}

// The factory presets as an LV2 host lists and loads them: each restores to
// exactly the values it lists for the host's ports, on both sides.
TEST_F (Lv2Host, ListsAndLoadsEveryFactoryPreset)
{
    const auto* plugin = world.plugin (kStereoUri);
    Node presetClass (world.world, LV2_PRESETS__Preset), label (world.world, LILV_NS_RDFS "label");
    auto* presets = lilv_plugin_get_related (plugin, presetClass.node);
    std::set<std::string> names;

    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        // Finding a preset does not load its contents. Both its label and its state can be read
        // only after this call.
        lilv_world_load_resource (world.world, preset);
        auto* labels = lilv_world_find_nodes (world.world, preset, label.node, nullptr);
        // Anything but exactly one label counts as no name, which the check below reports.
        const std::string name = lilv_nodes_size (labels) == 1 ? lilv_node_as_string (lilv_nodes_get_first (labels)) : "";
        lilv_nodes_free (labels);
        SCOPED_TRACE (name);
        EXPECT_FALSE (name.empty()) << lilv_node_as_uri (preset);
        names.insert (name);

        Instance instance (world, kStereoUri);
        ASSERT_TRUE (instance.isValid());
        StatePtr state (instance.loadPreset (preset), &lilv_state_free);
        ASSERT_NE (state, nullptr);
        // Port values are not counted as properties, so the single one is the state stored by the
        // plug-in.
        EXPECT_EQ (lilv_state_get_num_properties (state.get()), 1u) << "the plug-in's program";

        instance.run();
        instance.restoreState (state.get());
        instance.run();

        ASSERT_EQ (instance.controls().size(), kDefaults.size());
        // After the restore, the ports hold what the preset lists, so no table of preset values is
        // needed here.
        expectValues (instance.pluginValues(), instance.controls(), "the plug-in against the preset's port values");
    }

    // The loop borrows its preset nodes from this collection, so it is freed only afterwards.
    lilv_nodes_free (presets);
    // A set drops repeated names, so this also fails if two of ten presets share one.
    EXPECT_EQ (names.size(), 10u);
    EXPECT_EQ (names.count ("Studio Default"), 1u);
}

// The mono plug-in: one channel in and out, the same parameters and state.
TEST_F (Lv2Host, OffersAMonoPlugIn)
{
    Instance mono (world, kMonoUri), stereo (world, kStereoUri);
    ASSERT_TRUE (mono.isValid()) << kMonoUri;
    ASSERT_TRUE (stereo.isValid());
    EXPECT_EQ (mono.numAudioChannels(), 1u);
    EXPECT_EQ (stereo.numAudioChannels(), 2u);

    // With a signal on the left alone and no hiss, nothing crosses into the
    // right channel, and the mono plug-in is the stereo one's left channel.
    for (auto* instance : { &mono, &stereo })
    {
        instance->setControl ("hiss", 0.0f);
        instance->setControl ("drive", 2.0f);
    }

    std::vector<float> sine (kBlockSize);
    double maxDifference = 0.0, peak = 0.0;

    for (int block = 0; block < 40; ++block)
    {
        // The phase counts on from block to block, so the sine has no jump where blocks meet. The
        // 40 blocks make 10240 samples, about 0.21 seconds.
        for (int i = 0; i < kBlockSize; ++i)
            sine[(std::size_t) i] = 0.5f * (float) std::sin (2.0 * 3.141592653589793 * 220.0 * (block * kBlockSize + i) / kSampleRate);

        const auto monoOut = mono.run (sine);
        const auto stereoOut = stereo.run (sine);

        for (int i = 0; i < kBlockSize; ++i)
        {
            // A NaN would vanish in the next lines, as std::max keeps its first argument when the
            // comparison is false.
            ASSERT_TRUE (std::isfinite (monoOut[0][(std::size_t) i]));
            maxDifference = std::max (maxDifference, (double) std::abs (monoOut[0][(std::size_t) i] - stereoOut[0][(std::size_t) i]));
            peak = std::max (peak, (double) std::abs (monoOut[0][(std::size_t) i]));
        }
    }

    // Rules out that the two outputs agree merely because both are silent.
    EXPECT_GT (peak, 0.1);
    // Equal to the last bit, without a tolerance, since both instances got the same samples and
    // settings.
    EXPECT_EQ (maxDifference, 0.0);

    const auto expected = defaultsWith ({ { "hiss", 0.0f }, { "drive", 2.0f } });
    expectValues (mono.pluginValues(), expected, "the mono plug-in");

    // The factory presets apply to it as well.
    Node presetClass (world.world, LV2_PRESETS__Preset);
    auto* presets = lilv_plugin_get_related (world.plugin (kMonoUri), presetClass.node);
    EXPECT_EQ (lilv_nodes_size (presets), 10u);
    lilv_nodes_free (presets);
}
