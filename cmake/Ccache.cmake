# Rebuilds from a clean tree (CI, a second build folder) reuse earlier compiles.
find_program(FERROTONE_CCACHE ccache)
if(FERROTONE_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${FERROTONE_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${FERROTONE_CCACHE}")
endif()
