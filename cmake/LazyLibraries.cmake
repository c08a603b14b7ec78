# Libraries that a command opens when it first calls them, so that a run pays only for those it needs.
#
# Debian links libcrypto and libsqlite3 with BIND_NOW, so the loader bound every one of their symbols at the start of
# each run, which made up half the time of a short one such as listing a small archive. Release builds for x86-64
# therefore call them, and the compression libraries, through stubs that open them on first use (LazyStubs.cmake);
# the code calls them as if linked. Other processors, and the sanitizer builds, which need to see every library from
# the start, link them as usual.

set(lazy_default OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$" AND NOT VX_SANITIZE AND NOT VX_FUZZ)
    set(lazy_default ON)
endif()
option(VX_LAZY_LIBRARIES "Open outside libraries when first called (x86-64 only)" ${lazy_default})

# vx_lazy_library(<name> <library target> [FILE <library file>] [SONAME <name>] [NAMES <regex>]): the INTERFACE target
# <name>, which lends the library's headers and either its stubs or the library itself. FILE is for a target that names
# no file of its own, such as one that pkg-config made. NAMES limits the stubs to the functions whose names match: a
# C++ library also exports the standard library's templates that it instantiated, and a stub of one of those would
# take the place of the program's own copy.
function(vx_lazy_library name library)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "FILE;SONAME;NAMES" "")
    add_library(${name} INTERFACE)
    target_include_directories(${name} SYSTEM INTERFACE
                               $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
    if(NOT VX_LAZY_LIBRARIES)
        target_link_libraries(${name} INTERFACE ${library})
        return()
    endif()
    set(file ${arg_FILE})
    set(built "")
    if(NOT file)
        set(file $<TARGET_FILE:${library}>)
        get_target_property(imported ${library} IMPORTED)
        if(NOT imported)
            set(built ${library})
        endif()
    endif()
    set(stubs ${CMAKE_CURRENT_BINARY_DIR}/${name}_stubs.cpp)
    add_custom_command(
        OUTPUT ${stubs}
        COMMAND ${CMAKE_COMMAND} -DLIBRARY=${file} -DOUTPUT=${stubs} -DSONAME=${arg_SONAME} -DNAMES=${arg_NAMES}
                -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP} -P ${PROJECT_SOURCE_DIR}/cmake/LazyStubs.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/cmake/LazyStubs.cmake ${file} ${built}
        COMMENT "Writing the stubs of ${library}"
        VERBATIM)
    add_library(${name}_stubs STATIC ${stubs})
    # The run-time half, SDK/VXArchive/lazy.
    target_link_libraries(${name}_stubs PRIVATE vx_lazy_binding)
    target_link_libraries(${name} INTERFACE ${name}_stubs)
endfunction()

# vx_own_cxx_runtime(<program>): links the C++ run-time library into the program, when every C++ library that it uses
# is opened on first use, so that a run loads no C++ library at its start (a third of the start of a short run).
# A C++ library opened later brings the shared run-time library with it; what crosses between the two copies is
# memory, which both take from the C library, and exceptions, which both unwind with the one shared unwinder.
function(vx_own_cxx_runtime program)
    if(NOT VX_LAZY_LIBRARIES)
        return()
    endif()
    target_link_options(${program} PRIVATE -static-libstdc++)
    # A library linked as usual that needs the shared run-time library would bring a second copy from the start.
    add_custom_command(TARGET ${program} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DOBJDUMP=${CMAKE_OBJDUMP}
                               -P ${PROJECT_SOURCE_DIR}/cmake/OwnRuntime.cmake
                       VERBATIM)
endfunction()
