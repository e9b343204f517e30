// The built LV2 bundle in a plain LV2 host on Debian's lilv, apart from the
// framework's own hosting: what a host such as a DAW reads back of the
// parameters, which the plug-in reports as patch:Set messages on its output.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 256;
constexpr std::size_t kSequenceBytes = 16384;
const std::string kParameterPrefix = FERROTONE_LV2_URI ":";

// Raw defaults: the numbers, choice indices and switches as the plug-in's
// parameters hold them.
const std::map<std::string, float> kDefaults {
    { "inputGain", 0.0f }, { "outputGain", 0.0f }, { "speed", 2.0f }, { "format", 0.0f }, { "flux", 1.0f },
    { "drive", 1.0f }, { "crosstalk", 70.0f }, { "noiseTrim", 0.0f }, { "hiss", 1.0f }, { "wear", 0.0f },
    { "vuRef", 0.0f }, { "osLive", 2.0f }, { "osRender", 4.0f }, { "osGlobal", 0.0f },
};

class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        for (std::size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i + 1;

        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    const char* unmap (LV2_URID urid) const { return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr; }

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID u) { return static_cast<UridMap*> (h)->unmap (u); } };

private:
    std::vector<std::string> uris;
};

struct World
{
    World()
    {
        auto* bundle = lilv_new_file_uri (world, nullptr, (std::string (FERROTONE_LV2_BUNDLE) + "/").c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        auto* uri = lilv_new_uri (world, FERROTONE_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }

    ~World() { lilv_world_free (world); }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
};

// One instance with every port connected, run block by block as a host does.
class Instance
{
public:
    explicit Instance (World& w) : world (w)
    {
        const auto intType = urids.map (LV2_ATOM__Int);
        options = { { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t), intType, &one },
                    { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), intType, &maxBlockLength },
                    { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (std::int32_t), intType, &sequenceBytes },
                    { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

        features = { { LV2_URID__map, &urids.mapFeature },
                     { LV2_URID__unmap, &urids.unmapFeature },
                     { LV2_OPTIONS__options, options.data() },
                     { LV2_BUF_SIZE__boundedBlockLength, nullptr } };

        for (auto& f : features)
            featureList.push_back (&f);

        featureList.push_back (nullptr);

        instance = lilv_plugin_instantiate (world.plugin, kSampleRate, featureList.data());

        if (instance == nullptr)
            return;

        lv2_atom_forge_init (&forge, &urids.mapFeature);
        connectPorts();
        lilv_instance_activate (instance);
    }

    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool isValid() const { return instance != nullptr; }

    void sendSet (const std::string& id, float value)
    {
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &frame, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, urids.map ((kParameterPrefix + id).c_str()));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &frame);
    }

    void sendGet()
    {
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &frame, 0, urids.map (LV2_PATCH__Get));
        lv2_atom_forge_pop (&forge, &frame);
    }

    // Runs one block with the messages sent since the last one and returns
    // the parameter values the plug-in reported in it, by parameter ID.
    std::map<std::string, float> run()
    {
        lv2_atom_forge_pop (&forge, &inputFrame);
        output->atom.type = 0;
        output->atom.size = (std::uint32_t) (kSequenceBytes - sizeof (LV2_Atom));
        lilv_instance_run (instance, kBlockSize);
        startInput();
        return reportedValues();
    }

    LilvState* saveState()
    {
        return lilv_state_new_from_instance (world.plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, 0, featureList.data());
    }

    void restoreState (const LilvState* state)
    {
        lilv_state_restore (state, instance, nullptr, nullptr, 0, featureList.data());
    }

private:
    std::uint32_t portIndex (const char* symbol)
    {
        auto* node = lilv_new_string (world.world, symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (world.plugin, node);
        lilv_node_free (node);
        return lilv_port_get_index (world.plugin, port);
    }

    void connectPorts()
    {
        for (int c = 0; c < 2; ++c)
        {
            lilv_instance_connect_port (instance, portIndex (("audio_in_" + std::to_string (c + 1)).c_str()), audioIn[c].data());
            lilv_instance_connect_port (instance, portIndex (("audio_out_" + std::to_string (c + 1)).c_str()), audioOut[c].data());
        }

        lilv_instance_connect_port (instance, portIndex ("in"), inputBuffer.data());
        lilv_instance_connect_port (instance, portIndex ("out"), outputBuffer.data());
        lilv_instance_connect_port (instance, portIndex ("latency"), &latency);
        lilv_instance_connect_port (instance, portIndex ("freeWheeling"), &freeWheeling);
        lilv_instance_connect_port (instance, portIndex ("enabled"), &enabled);
        startInput();
    }

    void startInput()
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (inputBuffer.data()), kSequenceBytes);
        lv2_atom_forge_sequence_head (&forge, &inputFrame, 0);
    }

    std::map<std::string, float> reportedValues()
    {
        std::map<std::string, float> values;
        const auto patchSet = urids.map (LV2_PATCH__Set), property = urids.map (LV2_PATCH__property),
                   value = urids.map (LV2_PATCH__value), floatType = urids.map (LV2_ATOM__Float);

        LV2_ATOM_SEQUENCE_FOREACH (output, event)
        {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

            if (object->body.otype != patchSet)
                continue;

            const LV2_Atom* key = nullptr;
            const LV2_Atom* number = nullptr;
            lv2_atom_object_get (object, property, &key, value, &number, 0);

            if (key == nullptr || number == nullptr || number->type != floatType)
                continue;

            const std::string uri = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (key)->body);

            if (uri.rfind (kParameterPrefix, 0) == 0)
                values[uri.substr (kParameterPrefix.size())] = reinterpret_cast<const LV2_Atom_Float*> (number)->body;
        }

        return values;
    }

    World& world;
    UridMap urids;
    std::int32_t one = 1, maxBlockLength = kBlockSize, sequenceBytes = (std::int32_t) kSequenceBytes;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featureList;
    LilvInstance* instance = nullptr;

    std::vector<float> audioIn[2] { std::vector<float> (kBlockSize), std::vector<float> (kBlockSize) };
    std::vector<float> audioOut[2] { std::vector<float> (kBlockSize), std::vector<float> (kBlockSize) };
    std::vector<std::uint64_t> inputBuffer = std::vector<std::uint64_t> (kSequenceBytes / 8);
    std::vector<std::uint64_t> outputBuffer = std::vector<std::uint64_t> (kSequenceBytes / 8);
    LV2_Atom_Sequence* output = reinterpret_cast<LV2_Atom_Sequence*> (outputBuffer.data());
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame inputFrame {};
};

void expectValues (const std::map<std::string, float>& reported, const std::map<std::string, float>& expected,
                   const char* when)
{
    EXPECT_EQ (reported.size(), expected.size()) << when;

    for (const auto& [id, value] : expected)
    {
        const auto it = reported.find (id);

        if (it == reported.end())
            ADD_FAILURE() << when << ": no value for " << id;
        else
            EXPECT_NEAR (it->second, value, 1.0e-4f) << when << ": " << id;
    }
}

std::map<std::string, float> defaultsWith (std::map<std::string, float> changes)
{
    auto values = kDefaults;

    for (const auto& [id, value] : changes)
        values[id] = value;

    return values;
}

const std::map<std::string, float> kChanges { { "wear", 42.5f }, { "speed", 0.0f }, { "osRender", 7.0f }, { "hiss", 0.0f } };
} // namespace

class Lv2Host : public testing::Test
{
protected:
    void SetUp() override { ASSERT_NE (world.plugin, nullptr) << "the bundle at " FERROTONE_LV2_BUNDLE " does not load"; }

    World world;
};

TEST_F (Lv2Host, ReadsEveryValueInTheFirstBlock)
{
    Instance instance (world);
    ASSERT_TRUE (instance.isValid());

    expectValues (instance.run(), kDefaults, "first block");
    EXPECT_TRUE (instance.run().empty()) << "values are reported again without a change";
}

TEST_F (Lv2Host, ReadsEveryValueOnRequest)
{
    Instance instance (world);
    ASSERT_TRUE (instance.isValid());
    instance.run();

    for (const auto& [id, value] : kChanges)
        instance.sendSet (id, value);

    EXPECT_TRUE (instance.run().empty()) << "the host's own changes are echoed";

    instance.sendGet();
    expectValues (instance.run(), defaultsWith (kChanges), "after patch:Get");
}

TEST_F (Lv2Host, ReadsTheRestoredValuesAfterAStateRestore)
{
    Instance source (world), restored (world);
    ASSERT_TRUE (source.isValid());
    ASSERT_TRUE (restored.isValid());

    for (const auto& [id, value] : kChanges)
        source.sendSet (id, value);

    source.run();
    std::unique_ptr<LilvState, decltype (&lilv_state_free)> state (source.saveState(), &lilv_state_free);
    ASSERT_NE (state, nullptr);

    restored.run();
    restored.restoreState (state.get());
    expectValues (restored.run(), defaultsWith (kChanges), "after the restore");
}
