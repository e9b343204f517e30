# The framework's modules are interface libraries whose sources compile into
# every target that links them. So that each module compiles once for each
# set of options, the framework is compiled into one static library per set:
#   Ferrotone           the plug-in's code with the framework in the plug-in's
#                       options (cmake/Plugin.cmake)
#   ferrotone_hosting   the framework with VST3 and LV2 hosting on, for the
#                       programs that load plug-ins as a host does
#                       (cmake/Hosting.cmake)
# and a program links one of them with ferrotone_use_library or
# ferrotone_use_hosting, which give it the library's framework headers,
# definitions and options without the module sources.
#
# The framework is third-party code: its include folders (with the SDKs it
# bundles) reach our compiles as system headers, and its own sources compile
# without warnings. The project's code keeps the recommended warnings.

# Options both libraries build the framework with: no network code, none of
# the audio formats Debian's JUCE ships without sources for, and JUCE's
# assertions logged when the tests want them to fail.
set(FERROTONE_FRAMEWORK_DEFINITIONS
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    $<$<BOOL:${FERROTONE_ASSERTIONS}>:JUCE_LOG_ASSERTIONS=1>)

if(MSVC)
    set(ferrotone_no_warnings /w)
else()
    set(ferrotone_no_warnings -w)
endif()

get_property(ferrotone_juce_modules GLOBAL PROPERTY _juce_module_names)
set(FERROTONE_FRAMEWORK_SOURCES)
foreach(module IN LISTS ferrotone_juce_modules)
    get_target_property(module_sources ${module} INTERFACE_JUCE_MODULE_SOURCES)
    list(APPEND FERROTONE_FRAMEWORK_SOURCES ${module_sources})
endforeach()

# The ARA glue compiles to nothing here: no plug-in is built as an ARA effect
# and no program hosts ARA.
get_target_property(processors_sources juce_audio_processors INTERFACE_SOURCES)
list(FILTER processors_sources EXCLUDE REGEX "/juce_audio_processors_ara\\.cpp$")
set_target_properties(juce_audio_processors PROPERTIES INTERFACE_SOURCES "${processors_sources}")

# Compiles the framework MODULES (juce::... targets) into LIBRARY, quietly, and
# records them for ferrotone_link_framework.
function(ferrotone_compile_framework library)
    target_link_libraries(${library} PRIVATE ${ARGN})
    set_property(TARGET ${library} APPEND PROPERTY FERROTONE_FRAMEWORK_MODULES ${ARGN})
    foreach(module IN LISTS ARGN)
        target_include_directories(${library} SYSTEM PRIVATE $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    set_source_files_properties(${FERROTONE_FRAMEWORK_SOURCES} TARGET_DIRECTORY ${library}
        PROPERTIES COMPILE_OPTIONS "${ferrotone_no_warnings}")
endfunction()

# Links TARGET with LIBRARY (one that ferrotone_compile_framework filled) and
# gives it the include paths, definitions and options the library's framework
# headers were compiled with; the framework's include folders as system ones.
function(ferrotone_link_framework target library)
    target_link_libraries(${target} PRIVATE ${library})
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
    get_target_property(modules ${library} FERROTONE_FRAMEWORK_MODULES)
    foreach(module IN LISTS modules)
        target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_OPTIONS>)
endfunction()
