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

# The project's framework fixes (scripts/juce-patches/) are applied by
# scripts/fetch-juce.sh; a tree given some other way may lack them.
if(NOT FERROTONE_USE_INSTALLED_JUCE)
    find_program(FERROTONE_PATCH patch)
    file(GLOB ferrotone_juce_patches "${CMAKE_CURRENT_SOURCE_DIR}/scripts/juce-patches/*.patch")
    foreach(juce_patch IN LISTS ferrotone_juce_patches)
        get_filename_component(juce_patch_name "${juce_patch}" NAME)
        set(juce_patch_applied FALSE)
        if(FERROTONE_PATCH)
            execute_process(
                COMMAND "${FERROTONE_PATCH}" -d "${FERROTONE_JUCE_DIR}" -p1 -R --dry-run -s -f -i "${juce_patch}"
                RESULT_VARIABLE juce_patch_result OUTPUT_QUIET ERROR_QUIET)
            if(juce_patch_result EQUAL 0)
                set(juce_patch_applied TRUE)
            endif()
        endif()
        if(NOT juce_patch_applied)
            message(WARNING "The JUCE tree at ${FERROTONE_JUCE_DIR} lacks the fix ${juce_patch_name} "
                            "(apply it with: patch -d <tree> -p1 < scripts/juce-patches/${juce_patch_name}).")
        endif()
    endforeach()
endif()
