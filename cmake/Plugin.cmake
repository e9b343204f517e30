# The plug-in: one JUCE plug-in target whose shared-code library ("Ferrotone")
# holds all of the plug-in's own code. The formats, the tests, the render tool
# and the benchmarks all link that library.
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
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        # Debian's JUCE ships without the bundled FLAC and Ogg Vorbis sources.
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
        # The LV2 description step then builds no editor (no web child at build time).
        JucePlugin_LV2EditorIsResizable=0
        $<$<BOOL:${FERROTONE_ASSERTIONS}>:JUCE_LOG_ASSERTIONS=1>)

# The signal path's rounding is part of its design: no compiler-made fused
# multiply-adds (the code asks for the ones it wants with std::fma).
if(NOT MSVC)
    target_compile_options(Ferrotone PUBLIC -ffp-contract=off)
endif()

target_link_libraries(Ferrotone
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

target_link_libraries(Ferrotone PRIVATE FerrotoneBinaryData)

# Gives an executable (tests, tools, benchmarks) the plug-in library together
# with the include paths and definitions the framework headers need.
function(ferrotone_use_library target)
    # Copied rather than linked: a framework module compiles its sources into every target that links it.
    target_link_libraries(${target} PRIVATE Ferrotone)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Ferrotone,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Ferrotone,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:Ferrotone,COMPILE_OPTIONS>)
endfunction()
