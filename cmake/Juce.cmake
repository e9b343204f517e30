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
# scripts/fetch-juce.sh, which records each patch's name and checksum in the
# tree; a tree given some other way may lack them. Later patches can change
# lines that earlier ones wrote, so for a tree without the record each patch
# counts as applied when it reverses cleanly on its own.
if(NOT FERROTONE_USE_INSTALLED_JUCE)
    find_program(FERROTONE_PATCH patch)
    set(juce_patch_record "")
    if(EXISTS "${FERROTONE_JUCE_DIR}/.ferrotone-version")
        file(READ "${FERROTONE_JUCE_DIR}/.ferrotone-version" juce_patch_record)
    endif()
    file(GLOB ferrotone_juce_patches "${CMAKE_CURRENT_SOURCE_DIR}/scripts/juce-patches/*.patch")
    foreach(juce_patch IN LISTS ferrotone_juce_patches)
        get_filename_component(juce_patch_name "${juce_patch}" NAME)
        file(SHA256 "${juce_patch}" juce_patch_sum)
        string(FIND "${juce_patch_record}" "${juce_patch_name} ${juce_patch_sum}" juce_patch_recorded)
        set(juce_patch_applied FALSE)
        if(NOT juce_patch_recorded EQUAL -1)
            set(juce_patch_applied TRUE)
        elseif(FERROTONE_PATCH)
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
