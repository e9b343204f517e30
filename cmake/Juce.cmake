# JUCE 8: by default the source tree that scripts/fetch-juce.sh unpacks into
# .cache/juce. FERROTONE_JUCE_DIR points the build at another JUCE 8 source tree;
# FERROTONE_USE_INSTALLED_JUCE uses an installed JUCE 8 CMake package instead.
set(FERROTONE_JUCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/.cache/juce" CACHE PATH "JUCE 8 source tree")
option(FERROTONE_USE_INSTALLED_JUCE "Use an installed JUCE 8 CMake package (find_package)" OFF)

if(FERROTONE_USE_INSTALLED_JUCE)
    find_package(JUCE 8 CONFIG REQUIRED)
elseif(EXISTS "${FERROTONE_JUCE_DIR}/CMakeLists.txt")
    add_subdirectory("${FERROTONE_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
else()
    message(FATAL_ERROR
        "No JUCE source tree at ${FERROTONE_JUCE_DIR}.\n"
        "Run scripts/fetch-juce.sh, or pass -DFERROTONE_JUCE_DIR=<a JUCE 8 tree> "
        "or -DFERROTONE_USE_INSTALLED_JUCE=ON.")
endif()
