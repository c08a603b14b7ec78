# The kinds of target that this project has. Each takes its sources from the calling folder.

# Sets `out` to the sources of the calling folder and of the folders below it that have no CMakeLists.txt.
function(vx_folder_sources out)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp)
    file(GLOB nested CONFIGURE_DEPENDS */CMakeLists.txt)
    foreach(list IN LISTS nested)
        cmake_path(GET list PARENT_PATH folder)
        file(GLOB_RECURSE taken ${folder}/*.cpp)
        list(REMOVE_ITEM sources ${taken})
    endforeach()
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Adds every folder directly below `parent` that has a CMakeLists.txt.
function(vx_add_subdirectories parent)
    file(GLOB lists CONFIGURE_DEPENDS ${parent}/*/CMakeLists.txt)
    foreach(list IN LISTS lists)
        cmake_path(GET list PARENT_PATH folder)
        add_subdirectory(${folder})
    endforeach()
endfunction()

# vx_add_layer(<name> [<library>...]): one folder of the engine, compiled as vx_<name> and made part of vxarchive.
function(vx_add_layer name)
    vx_folder_sources(sources)
    add_library(vx_${name} OBJECT ${sources})
    target_link_libraries(vx_${name} PRIVATE vx_headers ${ARGN})
    target_sources(vxarchive PRIVATE $<TARGET_OBJECTS:vx_${name}>)
    target_link_libraries(vxarchive PRIVATE ${ARGN})
endfunction()

# vx_add_library(<name> [<library>...]): a library on top of the engine.
function(vx_add_library name)
    vx_folder_sources(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC vxarchive ${ARGN})
endfunction()

# vx_add_unit_tests(<name> [<library>...]): the GoogleTest program tests/<name>_tests.
function(vx_add_unit_tests name)
    vx_folder_sources(sources)
    add_executable(${name}_tests ${sources})
    set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    target_link_libraries(${name}_tests PRIVATE vx_test_support ${ARGN})
    gtest_discover_tests(${name}_tests TEST_PREFIX ${name}. DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 600 LABELS unit)
endfunction()
