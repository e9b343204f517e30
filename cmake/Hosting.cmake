# The framework with plug-in hosting on (VST3 and LV2), for the programs that
# load plug-ins the way a host does: the host loading and host editor tests and
# the peer benchmark. They cannot share the plug-in's library: that one is
# built as a plug-in, with hosting off. Linked with ferrotone_use_hosting.
add_library(ferrotone_hosting STATIC)
ferrotone_compile_framework(ferrotone_hosting
    juce::juce_audio_processors
    juce::juce_audio_formats)
target_compile_definitions(ferrotone_hosting PUBLIC
    JUCE_STANDALONE_APPLICATION=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_WEB_BROWSER=0
    ${FERROTONE_FRAMEWORK_DEFINITIONS})
target_link_libraries(ferrotone_hosting PUBLIC juce::juce_recommended_config_flags)
# The image libraries a JUCE application target links (Debian's JUCE uses the system's).
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(ferrotone_hosting PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

function(ferrotone_use_hosting target)
    ferrotone_link_framework(${target} ferrotone_hosting)
endfunction()
