# Rebuilds from a clean tree (CI, a second build folder) reuse earlier compiles.
find_program(FERROTONE_CCACHE ccache)
if(FERROTONE_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${FERROTONE_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${FERROTONE_CCACHE}")
    # ccache caches a target's compiles that read a precompiled header only when
    # told that no source depends on the macros or times it cannot see through it.
    set(FERROTONE_PCH_LAUNCHER "${CMAKE_COMMAND}" -E env "CCACHE_SLOPPINESS=pch_defines,time_macros" "${FERROTONE_CCACHE}")
endif()

# Precompiles GoogleTest's and the framework's headers once for TARGET, a
# program of many test sources, instead of each source parsing them again.
function(ferrotone_precompile_test_headers target)
    target_precompile_headers(${target} PRIVATE
        <gtest/gtest.h>
        <juce_audio_processors/juce_audio_processors.h>
        <juce_dsp/juce_dsp.h>
        <juce_gui_extra/juce_gui_extra.h>)
    if(FERROTONE_PCH_LAUNCHER)
        set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${FERROTONE_PCH_LAUNCHER}")
    endif()
endfunction()
