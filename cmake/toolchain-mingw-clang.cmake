# Cross-compiles for 64-bit Windows with clang and the MinGW-w64 (posix threads) runtime.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SARVOCK_TARGET x86_64-w64-mingw32)

find_program(SARVOCK_CLANG NAMES clang-19 clang REQUIRED)
find_program(SARVOCK_CLANGXX NAMES clang++-19 clang++ REQUIRED)
set(CMAKE_C_COMPILER ${SARVOCK_CLANG})
set(CMAKE_CXX_COMPILER ${SARVOCK_CLANGXX})
set(CMAKE_C_COMPILER_TARGET ${SARVOCK_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${SARVOCK_TARGET})
find_program(CMAKE_RC_COMPILER NAMES x86_64-w64-mingw32-windres llvm-windres-19 REQUIRED)
find_program(CMAKE_AR NAMES llvm-ar-19 llvm-ar x86_64-w64-mingw32-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-19 llvm-ranlib x86_64-w64-mingw32-ranlib REQUIRED)

# The posix flavour of libstdc++ gives std::thread and std::mutex.
set(SARVOCK_GCC_LIB /usr/lib/gcc/${SARVOCK_TARGET}/12-posix CACHE PATH "MinGW libstdc++ folder")
set(_stdinc "-nostdinc++ -isystem ${SARVOCK_GCC_LIB}/include/c++ -isystem ${SARVOCK_GCC_LIB}/include/c++/${SARVOCK_TARGET} -isystem ${SARVOCK_GCC_LIB}/include/c++/backward")
set(CMAKE_CXX_FLAGS_INIT "-fms-extensions -femulated-tls -pthread ${_stdinc}")
set(CMAKE_C_FLAGS_INIT "-fms-extensions -femulated-tls -pthread")
set(_link "-fuse-ld=lld -static -L${SARVOCK_GCC_LIB}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_link}")

set(CMAKE_FIND_ROOT_PATH /usr/${SARVOCK_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(SARVOCK_WINE NAMES wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SARVOCK_WINE})
