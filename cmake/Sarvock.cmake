# Project-wide target helpers: warnings, checked build, hardening, versions, tests.

# Options for the project's own code (never for the fetched libraries).
add_library(sarvock_options INTERFACE)
target_compile_options(sarvock_options INTERFACE
    -Wall -Wextra -Werror -Wno-unused-parameter -Wno-missing-field-initializers
    -Wno-enum-constexpr-conversion -Wno-unknown-pragmas -Wno-nonportable-include-path
    -Wno-language-extension-token -Wno-microsoft-cast
    -g -gcodeview)
target_compile_definitions(sarvock_options INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
target_link_options(sarvock_options INTERFACE
    -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va -g)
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
