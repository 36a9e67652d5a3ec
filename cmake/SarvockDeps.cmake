# Third-party libraries. A package that CMake finds is taken first, so that a
# build on Windows can supply its own; otherwise the Debian headers and the
# fetched Debian sources are used.

# Boost and FlatBuffers are header-only here. /usr/include itself must stay off
# the path of a Windows build, so their folders are linked into a private one.
set(SARVOCK_SYSINC ${CMAKE_BINARY_DIR}/sysinc)
file(MAKE_DIRECTORY ${SARVOCK_SYSINC})

find_package(Boost 1.74 QUIET)
add_library(sarvock_boost INTERFACE)
if(Boost_FOUND)
    target_link_libraries(sarvock_boost INTERFACE Boost::headers)
else()
    file(CREATE_LINK /usr/include/boost ${SARVOCK_SYSINC}/boost SYMBOLIC)
    target_include_directories(sarvock_boost SYSTEM INTERFACE ${SARVOCK_SYSINC})
endif()
target_compile_definitions(sarvock_boost INTERFACE BOOST_USE_WINDOWS_H BOOST_ALL_NO_LIB)

find_package(flatbuffers CONFIG QUIET)
add_library(sarvock_flatbuffers INTERFACE)
if(TARGET flatbuffers::flatbuffers)
    target_link_libraries(sarvock_flatbuffers INTERFACE flatbuffers::flatbuffers)
else()
    file(CREATE_LINK /usr/include/flatbuffers ${SARVOCK_SYSINC}/flatbuffers SYMBOLIC)
    target_include_directories(sarvock_flatbuffers SYSTEM INTERFACE ${SARVOCK_SYSINC})
endif()
find_program(SARVOCK_FLATC NAMES flatc)

# JsonCpp: three sources.
find_package(jsoncpp CONFIG QUIET)
if(TARGET jsoncpp_static)
    add_library(sarvock_jsoncpp ALIAS jsoncpp_static)
else()
    set(_json ${SARVOCK_DEPS_DIR}/libjsoncpp.src)
    add_library(sarvock_jsoncpp STATIC
        ${_json}/src/lib_json/json_reader.cpp
        ${_json}/src/lib_json/json_value.cpp
        ${_json}/src/lib_json/json_writer.cpp)
    target_include_directories(sarvock_jsoncpp SYSTEM PUBLIC ${_json}/include)
    target_compile_options(sarvock_jsoncpp PRIVATE -w)
endif()

# TinyXML, with its STL strings.
find_path(TINYXML_INCLUDE_DIR tinyxml.h)
find_library(TINYXML_LIBRARY NAMES tinyxml)
if(TINYXML_INCLUDE_DIR AND TINYXML_LIBRARY)
    add_library(sarvock_tinyxml INTERFACE)
    target_include_directories(sarvock_tinyxml SYSTEM INTERFACE ${TINYXML_INCLUDE_DIR})
    target_link_libraries(sarvock_tinyxml INTERFACE ${TINYXML_LIBRARY})
    target_compile_definitions(sarvock_tinyxml INTERFACE TIXML_USE_STL)
else()
    set(_txml ${SARVOCK_DEPS_DIR}/tinyxml.src)
    add_library(sarvock_tinyxml STATIC
        ${_txml}/tinyxml.cpp ${_txml}/tinyxmlerror.cpp ${_txml}/tinyxmlparser.cpp)
    target_include_directories(sarvock_tinyxml SYSTEM PUBLIC ${_txml})
    target_compile_definitions(sarvock_tinyxml PUBLIC TIXML_USE_STL)
    target_compile_options(sarvock_tinyxml PRIVATE -w)
endif()

# GoogleTest.
if(SARVOCK_TESTS)
    find_package(GTest CONFIG QUIET)
    if(NOT TARGET GTest::gtest)
        set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
        set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
        set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
        add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
        if(NOT TARGET GTest::gtest)
            add_library(GTest::gtest ALIAS gtest)
            add_library(GTest::gmock ALIAS gmock)
        endif()
    endif()
endif()

# Google Benchmark.
if(SARVOCK_BENCH)
    find_package(benchmark CONFIG QUIET)
    if(NOT TARGET benchmark::benchmark)
        set(BENCHMARK_ENABLE_TESTING OFF CACHE BOOL "" FORCE)
        set(BENCHMARK_ENABLE_GTEST_TESTS OFF CACHE BOOL "" FORCE)
        set(BENCHMARK_ENABLE_INSTALL OFF CACHE BOOL "" FORCE)
        set(BENCHMARK_ENABLE_WERROR OFF CACHE BOOL "" FORCE)
        set(BENCHMARK_ENABLE_LIBPFM OFF CACHE BOOL "" FORCE)
        set(GIT_VERSION "0.0.0")
        if(EXISTS ${SARVOCK_DEPS_DIR}/benchmark.src/CMakeLists.txt)
            add_subdirectory(${SARVOCK_DEPS_DIR}/benchmark.src ${CMAKE_BINARY_DIR}/benchmark EXCLUDE_FROM_ALL)
        endif()
    endif()
endif()
