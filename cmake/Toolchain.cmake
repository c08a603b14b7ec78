# Language level, warnings, sanitizers, and the tools that speed up a build when they are installed.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

set(VX_SANITIZE "" CACHE STRING "The sanitizers to build with, as -fsanitize takes them")
option(VX_FUZZ "Instrument the code for libFuzzer and build the fuzz targets" OFF)

add_compile_definitions(_FILE_OFFSET_BITS=64)
add_compile_options(-Wall -Wextra -Werror -Wno-missing-field-initializers -fstack-protector-strong
                    -ffunction-sections -fdata-sections)
# A position-independent program has tens of thousands of pointers in its virtual tables for the loader to adjust
# at each start; packed, their list takes 10 KB in place of 800 KB, which the loader no longer has to page in.
add_link_options(LINKER:--gc-sections,--as-needed,-z,relro,-z,now,-z,pack-relative-relocs)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 raises these falsely from inside std::string, std::vector and std::optional.
    add_compile_options(-Wno-restrict -Wno-error=maybe-uninitialized -Wno-error=stringop-overflow
                        -Wno-error=array-bounds)
endif()

if(VX_SANITIZE)
    add_compile_options(-fsanitize=${VX_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${VX_SANITIZE})
endif()
if(VX_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
    add_link_options(-fsanitize=fuzzer-no-link)
endif()

find_program(CCACHE ccache)
if(CCACHE)
    # Relative paths let several checkouts share one cache.
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE})
endif()

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
