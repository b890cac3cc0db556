# Shared build helpers.
include_guard(GLOBAL)

set(ORV_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# The linker: lld when installed (several times faster than the default on programs that link the
# subsystem libraries whole), else the compiler's default.
find_program(ORV_LLD NAMES ld.lld)
set(linker default)
if(ORV_LLD)
  set(linker lld)
endif()
set(ORV_LINKER ${linker} CACHE STRING "Linker: lld or default")
if(ORV_LINKER STREQUAL "lld")
  add_link_options(-fuse-ld=lld)
elseif(NOT ORV_LINKER STREQUAL "default")
  message(FATAL_ERROR "ORV_LINKER is lld or default, not ${ORV_LINKER}")
endif()

# Debug information of line tables only (-g1: stack traces, sanitizer reports and profiles keep
# function, file and line, a debugger sees no variables): compiles faster and links a fraction of
# the bytes. scripts/test.sh builds so.
option(ORV_DEBUG_LINES "Debug information of line tables only" OFF)
if(ORV_DEBUG_LINES)
  add_compile_options(-g1)
endif()
# Every test program links the subsystem libraries whole: compressed debug sections keep each
# linked program about 2.5 times smaller on disk (debuggers and symbolizers read them as they are).
add_link_options("LINKER:--compress-debug-sections=zlib")
if(ORV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# The fuzz build: all code carries libFuzzer's coverage instrumentation and the sanitizers; only
# the fuzz targets link libFuzzer's driver (cmake/OrvFuzz.cmake).
if(ORV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORV_FUZZ needs clang: -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The ThreadSanitizer build (scripts/test.sh builds the library and its threads and export tests).
if(ORV_TSAN)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORV_TSAN needs clang: -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  if(ORV_SANITIZE OR ORV_FUZZ)
    message(FATAL_ERROR "ORV_TSAN does not go with ORV_SANITIZE or ORV_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Shared libraries resolve every symbol at link time, except in a clang sanitizer build: clang's
# sanitizer runtime lives in the executable that loads them.
set(ORV_NO_UNDEFINED "LINKER:-z,defs")
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (ORV_SANITIZE OR ORV_FUZZ OR ORV_TSAN))
  set(ORV_NO_UNDEFINED "")
endif()

# All subsystem libraries, in link order, for orv_whole.
set_property(GLOBAL PROPERTY ORV_SUBSYSTEM_LIBS "")

# Each subsystem library's precompiled header: the standard headers its sources include most,
# compiled once for the library instead of once a source (a library of a few sources goes without:
# the header would cost more than it saves). ORV_LIBRARY_PCH=OFF compiles without it.
option(ORV_LIBRARY_PCH "A precompiled header of the common standard headers for each subsystem library" ON)
set(ORV_LIBRARY_PCH_HEADERS <algorithm> <atomic> <cctype> <cerrno> <climits> <cmath> <complex>
    <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <fstream> <functional> <limits> <map> <memory>
    <mutex> <new> <ostream> <set> <sstream> <string> <utility> <vector>)

# orv_subsystem(NAME [DEPENDS libs...] [EXCLUDE regex...]):
# one static library orv_NAME from every .cpp/.c below the calling folder.
function(orv_subsystem name)
  cmake_parse_arguments(A "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(rx IN LISTS A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${rx}")
  endforeach()
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(orv_${name} STATIC ${srcs})
  target_include_directories(orv_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(orv_${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${ORV_WARNINGS}>)
  target_link_libraries(orv_${name} PUBLIC ${A_DEPENDS})
  list(LENGTH srcs count)
  if(ORV_LIBRARY_PCH AND count GREATER_EQUAL 8)
    foreach(header IN LISTS ORV_LIBRARY_PCH_HEADERS)
      target_precompile_headers(orv_${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
  endif()
  set_property(GLOBAL APPEND PROPERTY ORV_SUBSYSTEM_LIBS orv_${name})
endfunction()

# The test programs in two groups, targets of their own: those of the tests labelled "plain" (run
# in an unsanitized build) and the others (scripts/test.sh runs them under the sanitizers); each
# builds with its programs what they run.
if(NOT TARGET orv_tests_plain)
  add_custom_target(orv_tests_plain)
  add_custom_target(orv_tests_other)
endif()

# The optimisation of the test programs' own sources (e.g. -O0; empty: the build type's). The
# library, the tools, the fuzz targets and the programs of orv_gtest(... OPTIMIZED) keep the build
# type's. scripts/test.sh builds the full and the sanitizer build's tests with -O0: they compile in
# about half the time, and only the programs whose own code computes at length (their references)
# would run longer than that saves.
set(ORV_TEST_OPTIMIZE "" CACHE STRING "Optimisation flag of the test programs' own sources (empty: the build type's)")
if(NOT ORV_TEST_OPTIMIZE MATCHES "^(-O[0123gs])?$")
  message(FATAL_ERROR "ORV_TEST_OPTIMIZE is empty or one of -O0 -O1 -O2 -O3 -Og -Os, not ${ORV_TEST_OPTIMIZE}")
endif()

# orv_test_code(TARGET [OPTIMIZED]): the target's own sources are test code: in the fuzz build
# they go without libFuzzer's coverage instrumentation (which serves the fuzz targets only, about a
# third of a test source's compile time); the sanitizers stay. They compile with ORV_TEST_OPTIMIZE
# unless OPTIMIZED.
function(orv_test_code target)
  cmake_parse_arguments(A "OPTIMIZED" "" "" ${ARGN})
  if(ORV_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  if(ORV_TEST_OPTIMIZE AND NOT A_OPTIMIZED)
    target_compile_options(${target} PRIVATE ${ORV_TEST_OPTIMIZE})
  endif()
endfunction()

# The test programs' precompiled header: GoogleTest, GoogleMock and the standard headers most
# tests include, compiled once (orv_test_pch) and reused by every program of orv_gtest, which
# compiles with the same options and definitions. ORV_TEST_PCH=OFF compiles without it.
option(ORV_TEST_PCH "One precompiled header for the test programs" ON)
set(ORV_TEST_PCH_HEADERS <gtest/gtest.h> <gmock/gmock.h> <algorithm> <cmath> <complex> <cstdint>
    <cstdio> <cstdlib> <cstring> <fstream> <functional> <memory> <sstream> <string> <vector>)

# orv_test_options(TARGET [OPTIMIZED]): what every test program's own sources compile with.
function(orv_test_options target)
  orv_test_code(${target} ${ARGN})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    ORV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ORV_BINARY_DIR="${CMAKE_BINARY_DIR}"
    ORV_LIBRARY_PATH="$<TARGET_FILE:OrvaneAMI>")
endfunction()

# orv_test_pch_target(): the target orv_test_pch that compiles the shared precompiled header (made
# in tests/ before the folders of the programs that reuse it).
function(orv_test_pch_target)
  if(ORV_TEST_PCH)
    add_library(orv_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
    target_link_libraries(orv_test_pch PRIVATE GTest::gtest GTest::gmock)
    orv_test_options(orv_test_pch)
    # Compiled as the programs' sources are (position-independent executables).
    set_target_properties(orv_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(orv_test_pch PRIVATE -fPIE)
    target_precompile_headers(orv_test_pch PRIVATE ${ORV_TEST_PCH_HEADERS})
  endif()
endfunction()

# orv_test_pch(TARGET SOURCES...): TARGET's C++ sources take the shared precompiled header.
function(orv_test_pch target)
  if(NOT ORV_TEST_PCH)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM orv_test_pch)
  foreach(src IN LISTS ARGN)
    if(src MATCHES "\\.c$")
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# orv_gtest(NAME SOURCES... [LIBS libs...] [LABELS labels...] [TIMEOUT seconds] [OPTIMIZED]): a
# GoogleTest program whose cases become ctest tests (time limit 600 s per case unless given), run
# with HOME set to a folder of its own under build/test-home. OPTIMIZED: the program's own code
# computes at length (a reference it compares with): it keeps the build type's optimisation, and
# without the shared precompiled header when ORV_TEST_OPTIMIZE differs from it.
function(orv_gtest name)
  cmake_parse_arguments(A "OPTIMIZED" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if("plain" IN_LIST A_LABELS)
    add_dependencies(orv_tests_plain ${name})
  else()
    add_dependencies(orv_tests_other ${name})
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(A_OPTIMIZED)
    orv_test_options(${name} OPTIMIZED)
    if(NOT ORV_TEST_OPTIMIZE)
      orv_test_pch(${name} ${A_SOURCES})
    endif()
  else()
    orv_test_options(${name})
    orv_test_pch(${name} ${A_SOURCES})
  endif()
  include(GoogleTest)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  # Each program has its own home folder in the build: what programs it starts keep there (the
  # ngspice program's command history) stays out of the user's home.
  set(home ${CMAKE_BINARY_DIR}/test-home/${name})
  file(MAKE_DIRECTORY ${home})
  set(props TIMEOUT ${A_TIMEOUT} ENVIRONMENT "HOME=${home}")
  if(A_LABELS)
    list(APPEND props LABELS "${A_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()

# orv_group_targets(GROUP): a target GROUP that builds every target defined in the calling folder
# and the folders below it (the tools, the benchmarks).
function(orv_group_targets group)
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
  set(targets)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(below DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND targets ${here})
    list(APPEND dirs ${below})
  endwhile()
  add_custom_target(${group})
  if(targets)
    add_dependencies(${group} ${targets})
  endif()
endfunction()
