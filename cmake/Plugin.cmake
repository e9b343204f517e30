# The plug-in: one JUCE plug-in target whose shared-code library ("Ferrotone")
# holds all of the plug-in's own code and the framework in the plug-in's
# options. The formats, the tests, the tools and the benchmarks all link that
# library (ferrotone_use_library), so the framework compiles once for them all.
set(FERROTONE_LV2_URI "urn:veldmark:ferrotone")

if(APPLE)
    set(FERROTONE_FORMATS AU VST3 Standalone)
else()
    set(FERROTONE_FORMATS VST3 LV2 Standalone)
endif()

juce_add_plugin(Ferrotone
    COMPANY_NAME "VELDMARK"
    COMPANY_WEBSITE "${FERROTONE_SITE_ROOT}"
    PRODUCT_NAME "Ferrotone"
    BUNDLE_ID "com.veldmark.ferrotone"
    PLUGIN_MANUFACTURER_CODE Vldm
    PLUGIN_CODE Frtn
    FORMATS ${FERROTONE_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    NEEDS_WEB_BROWSER TRUE
    NEEDS_CURL FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    AU_MAIN_TYPE kAudioUnitType_Effect
    VST3_CATEGORIES Fx Distortion
    LV2URI "${FERROTONE_LV2_URI}")

file(GLOB FERROTONE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/plugin/*.cpp"
    "${CMAKE_SOURCE_DIR}/dsp/*.cpp"
    "${CMAKE_SOURCE_DIR}/dsp/kernels/*.cpp"
    "${CMAKE_SOURCE_DIR}/editor/*.cpp")
target_sources(Ferrotone PRIVATE ${FERROTONE_SOURCES})

# Each instruction-set level of the hot loops is one file built for that set;
# which one runs is chosen when the processor starts (dsp/kernels/Kernels.cpp).
if(NOT MSVC AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
    set_source_files_properties("${CMAKE_SOURCE_DIR}/dsp/kernels/KernelsAvx2.cpp"
        PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma")
    set_source_files_properties("${CMAKE_SOURCE_DIR}/dsp/kernels/KernelsAvx512.cpp"
        PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma;-mavx512f;-mavx512bw;-mavx512dq;-mavx512vl")
endif()
target_include_directories(Ferrotone PUBLIC "${CMAKE_SOURCE_DIR}")
set_source_files_properties("${CMAKE_SOURCE_DIR}/editor/MakerLinks.cpp"
    PROPERTIES COMPILE_DEFINITIONS "FERROTONE_SITE_ROOT=\"${FERROTONE_SITE_ROOT}\"")

target_compile_definitions(Ferrotone
    PUBLIC
        # Debian's JUCE defines a fallback LV2 URI before the generated one is seen.
        JucePlugin_LV2URI="${FERROTONE_LV2_URI}"
        JUCE_WEB_BROWSER=1
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
        # The LV2 description step then builds no editor (no web child at build time).
        JucePlugin_LV2EditorIsResizable=0
        ${FERROTONE_FRAMEWORK_DEFINITIONS})

# The signal path's rounding is part of its design: no compiler-made fused
# multiply-adds (the code asks for the ones it wants with std::fma).
if(NOT MSVC)
    target_compile_options(Ferrotone PUBLIC -ffp-contract=off)
endif()

ferrotone_compile_framework(Ferrotone
    juce::juce_audio_plugin_client
    juce::juce_audio_utils
    juce::juce_audio_formats
    juce::juce_dsp
    juce::juce_gui_extra)
# The web view's system headers (NEEDS_WEB_BROWSER links them).
if(TARGET juce::pkgconfig_JUCE_BROWSER_LINUX_DEPS)
    ferrotone_compile_framework(Ferrotone juce::pkgconfig_JUCE_BROWSER_LINUX_DEPS)
endif()
target_link_libraries(Ferrotone
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

target_link_libraries(Ferrotone PRIVATE FerrotoneBinaryData)

# Each format's wrapper compiles only its own format's source: the framework
# gives every format all of them, each of the others behind its own format
# switch and empty here. (The macOS wrappers are left as the framework has them.)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    foreach(format IN LISTS FERROTONE_FORMATS)
        get_target_property(wrapper_sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
        list(FILTER wrapper_sources INCLUDE REGEX "/juce_audio_plugin_client_${format}\\.cpp$")
        set_target_properties(juce_audio_plugin_client_${format} PROPERTIES INTERFACE_SOURCES "${wrapper_sources}")
    endforeach()
endif()

# The framework's helper programs that describe the VST3 and LV2 bundles.
foreach(helper IN ITEMS juce_vst3_helper juce_lv2_helper)
    if(TARGET ${helper})
        target_compile_options(${helper} PRIVATE "${ferrotone_no_warnings}")
    endif()
endforeach()

# Gives an executable (tests, tools, benchmarks) the plug-in library together
# with the include paths and definitions the framework headers need.
function(ferrotone_use_library target)
    ferrotone_link_framework(${target} Ferrotone)
endfunction()
