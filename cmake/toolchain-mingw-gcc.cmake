# Cross-compiles for 64-bit Windows with MinGW-w64's own GCC (posix threads).
# Used by the coverage build: gcov reads what GCC's instrumentation writes.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SARVOCK_TARGET x86_64-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${SARVOCK_TARGET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${SARVOCK_TARGET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${SARVOCK_TARGET}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${SARVOCK_TARGET}-gcc-ar-posix ${SARVOCK_TARGET}-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES ${SARVOCK_TARGET}-gcc-ranlib-posix ${SARVOCK_TARGET}-ranlib REQUIRED)

set(CMAKE_CXX_FLAGS_INIT "-fms-extensions -pthread")
set(CMAKE_C_FLAGS_INIT "-fms-extensions -pthread")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")  # the coverage preset repeats it with --coverage
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

set(CMAKE_FIND_ROOT_PATH /usr/${SARVOCK_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(SARVOCK_WINE NAMES wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SARVOCK_WINE})
