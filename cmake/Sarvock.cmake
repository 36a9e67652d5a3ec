# Project-wide target helpers: warnings, checked build, hardening, versions, tests.

# Options for the project's own code (never for the fetched libraries).
add_library(sarvock_options INTERFACE)
option(SARVOCK_COVERAGE "Instrument the build for gcov (MinGW's GCC only)" OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The coverage build: clang's checks stay with the other builds, so GCC's
    # own warnings are shown but do not stop it.
    target_compile_options(sarvock_options INTERFACE
        -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers -Wno-unknown-pragmas -g)
else()
    target_compile_options(sarvock_options INTERFACE
        -Wall -Wextra -Werror -Wno-unused-parameter -Wno-missing-field-initializers
        -Wno-enum-constexpr-conversion -Wno-unknown-pragmas -Wno-nonportable-include-path
        -Wno-language-extension-token -Wno-microsoft-cast
        -g -gcodeview)
endif()
target_compile_definitions(sarvock_options INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
target_link_options(sarvock_options INTERFACE
    -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va -g)
if(SARVOCK_COVERAGE)
    # Atomic counters: the pool's threads run the same lines at once.
    target_compile_options(sarvock_options INTERFACE --coverage -fprofile-update=atomic)
    target_link_options(sarvock_options INTERFACE --coverage)
endif()
if(SARVOCK_CHECKED)
    target_compile_options(sarvock_options INTERFACE
        -fsanitize=undefined -fsanitize-trap=undefined -fno-sanitize=vptr,function)
    target_compile_definitions(sarvock_options INTERFACE _GLIBCXX_ASSERTIONS)
endif()

# A DLL or program with a version resource and a PDB.
function(sarvock_version_resource target description filename)
    set(SARVOCK_RC_DESCRIPTION "${description}")
    set(SARVOCK_RC_FILENAME "${filename}")
    configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
endfunction()

function(sarvock_pdb target)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()  # GNU ld writes no PDB; the DWARF symbols stay in the file
    endif()
    target_link_options(${target} PRIVATE "-Wl,--pdb=$<TARGET_FILE_DIR:${target}>/${target}.pdb")
endfunction()

# sarvock_test(NAME name SOURCES ... LIBS ...): a GoogleTest program run whole under Wine.
function(sarvock_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE sarvock_options sarvock_gtest_main ${T_LIBS})
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
