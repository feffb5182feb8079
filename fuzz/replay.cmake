# Every fuzz target, built without libFuzzer around a small replay main, runs its seed corpus and
# its saved findings as a test of the ordinary builds (and so under the sanitizers too): an input
# that once crashed a reader keeps being tried by every build, not only by the clang fuzz run.
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
add_library(qz_fuzz_replay_main OBJECT ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp)
set_target_properties(qz_fuzz_replay_main PROPERTIES AUTOMOC OFF)
file(GLOB QZ_FUZZ_REPLAY_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fuzz_*.cpp)
foreach(source ${QZ_FUZZ_REPLAY_SOURCES})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name}_replay ${source} $<TARGET_OBJECTS:qz_fuzz_replay_main>)
    set_target_properties(${name}_replay PROPERTIES AUTOMOC OFF)
    qz_fuzz_target_library(${name} library)
    target_link_libraries(${name}_replay PRIVATE ${library})
    add_test(NAME ${name}_replay
             COMMAND ${name}_replay ${CMAKE_CURRENT_LIST_DIR}/corpus/${name}
                     ${CMAKE_CURRENT_LIST_DIR}/findings/${name})
endforeach()
