# libFuzzer targets (configure with -DORV_FUZZ=ON and clang; scripts/fuzz.sh does both).
#
# Convention: tests/fuzz/<area>/<Name>Fuzz.cpp defines LLVMFuzzerTestOneInput (and optionally
# LLVMFuzzerInitialize) over the library's own code. Its seed inputs live in
# tests/fuzz/<area>/seeds/<Name>/, inputs that once crashed or hung in
# tests/fuzz/<area>/crashes/<Name>/, an optional libFuzzer dictionary in
# tests/fuzz/<area>/<Name>.dict and extra libFuzzer flags (one line) in
# tests/fuzz/<area>/<Name>.options. The target is fuzz_<Name>, built into <build>/fuzz/. In ordinary
# builds tests/fuzz/CMakeLists.txt replays every seed and crash input of each target as a test.
# The target's source compiles once, into the object library orv_fuzz_obj_<Name>, which both the
# libFuzzer target and the replay test program link.
include_guard(GLOBAL)

# orv_fuzz_object(NAME SOURCE): the object library orv_fuzz_obj_NAME of a target's source.
function(orv_fuzz_object name src)
  if(TARGET orv_fuzz_obj_${name})
    return()
  endif()
  add_library(orv_fuzz_obj_${name} OBJECT ${src})
  target_link_libraries(orv_fuzz_obj_${name} PRIVATE orv_whole)
  target_include_directories(orv_fuzz_obj_${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(orv_fuzz_obj_${name} PRIVATE ORV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

function(orv_fuzz_targets)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*Fuzz.cpp)
  add_custom_target(orv_fuzz_all)
  foreach(src IN LISTS sources)
    get_filename_component(file ${src} NAME_WE)
    string(REGEX REPLACE "Fuzz$" "" name ${file})
    orv_fuzz_object(${name} ${src})
    add_executable(fuzz_${name} $<TARGET_OBJECTS:orv_fuzz_obj_${name}>)
    target_link_libraries(fuzz_${name} PRIVATE orv_whole)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(orv_fuzz_all fuzz_${name})
  endforeach()
endfunction()
