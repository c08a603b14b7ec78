# Writes the stubs through which the engine calls a shared library that is opened on first use.
#
#   cmake -DLIBRARY=<file> -DOUTPUT=<file.cpp> [-DSONAME=<name>] [-DNAMES=<regex>] -DNM=<nm> -DOBJDUMP=<objdump>
#         -P LazyStubs.cmake
#
# Each function that LIBRARY exports gets a stub of the same name: an indirect jump through a slot of its own. The slot
# first holds a path into vx_lazy_bind (SDK/VXArchive/lazy/LazyBinding.cpp), which opens the library by SONAME (by
# default the library's own), looks the name up, stores the address in the slot and jumps there; later calls cost one
# indirect jump. Each stub and slot has a section of its own, so the linker keeps only those that are called. Data that
# the library exports gets no stub: a use of it fails to link, and must then be read through a function instead.

foreach(variable LIBRARY OUTPUT NM OBJDUMP)
    if(NOT ${variable})
        message(FATAL_ERROR "LazyStubs.cmake needs -D${variable}=")
    endif()
endforeach()

if(NOT SONAME)
    execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
    if(NOT headers MATCHES "\n[ \t]*SONAME[ \t]+([^ \t\n]+)")
        message(FATAL_ERROR "${LIBRARY} has no SONAME")
    endif()
    set(SONAME ${CMAKE_MATCH_1})
endif()

# The posix format prints "name type address size"; a versioned name ends in @@VERSION when it is the default one,
# which is the one that dlsym finds, and in @VERSION when it is kept only for old programs.
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY} OUTPUT_VARIABLE table
                COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" lines "${table}")
set(functions "")
foreach(line IN LISTS lines)
    # T: code, W: weak code, i: code chosen at load time for the processor.
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)(@@[^ ]+)? [TWi] ")
        set(function ${CMAKE_MATCH_1})
        if(NOT NAMES OR function MATCHES "${NAMES}")
            list(APPEND functions ${function})
        endif()
    endif()
endforeach()
list(REMOVE_DUPLICATES functions)
list(SORT functions)
list(LENGTH functions count)
if(count EQUAL 0)
    message(FATAL_ERROR "${LIBRARY} exports no functions")
endif()

list(TRANSFORM functions PREPEND "VX_LAZY_STUB ")
list(JOIN functions "\n" stubs)
file(CONFIGURE OUTPUT ${OUTPUT} @ONLY CONTENT [=[
// Made by cmake/LazyStubs.cmake from @LIBRARY@; do not edit.
// The stubs of the @count@ functions of @SONAME@, which is opened when one of them is first called.

// Written in assembly because a stub must pass on every argument untouched without knowing its type.
asm(R"stubs(
    .pushsection .data.vx_lazy_library, "aw", @progbits
    .p2align 3
vx_lazy_library:
    .quad 0
    .asciz "@SONAME@"

    # Entered from a stub's first call with its slot in %r11. Saves every register that can carry an argument (%rax
    # counts the vector registers of a variadic call), has the slot bound, and jumps to the function as the stub would.
    .section .text.vx_lazy_enter, "ax", @progbits
    .p2align 4
vx_lazy_enter:
    .cfi_startproc
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    pushq %rdi
    pushq %rsi
    pushq %rdx
    pushq %rcx
    pushq %r8
    pushq %r9
    pushq %rax
    subq $136, %rsp
    movaps %xmm0, 0(%rsp)
    movaps %xmm1, 16(%rsp)
    movaps %xmm2, 32(%rsp)
    movaps %xmm3, 48(%rsp)
    movaps %xmm4, 64(%rsp)
    movaps %xmm5, 80(%rsp)
    movaps %xmm6, 96(%rsp)
    movaps %xmm7, 112(%rsp)
    movq %r11, %rdi
    leaq vx_lazy_library(%rip), %rsi
    call vx_lazy_bind@PLT
    movq %rax, %r11
    movaps 0(%rsp), %xmm0
    movaps 16(%rsp), %xmm1
    movaps 32(%rsp), %xmm2
    movaps 48(%rsp), %xmm3
    movaps 64(%rsp), %xmm4
    movaps 80(%rsp), %xmm5
    movaps 96(%rsp), %xmm6
    movaps 112(%rsp), %xmm7
    addq $136, %rsp
    popq %rax
    popq %r9
    popq %r8
    popq %rcx
    popq %rdx
    popq %rsi
    popq %rdi
    popq %rbp
    .cfi_def_cfa %rsp, 8
    jmp *%r11
    .cfi_endproc
    .size vx_lazy_enter, . - vx_lazy_enter

    # The stub jumps through its slot, which first points to the two instructions after the jump. The slot is followed
    # by the function's name, where vx_lazy_bind finds it.
    .macro VX_LAZY_STUB name
    .section .text.vx_lazy.\name, "ax", @progbits
    .globl \name
    .hidden \name
    .type \name, @function
\name:
    .cfi_startproc
    jmp *vx_lazy_slot_\name(%rip)
1:
    leaq vx_lazy_slot_\name(%rip), %r11
    jmp vx_lazy_enter
    .cfi_endproc
    .size \name, . - \name
    .section .data.vx_lazy.\name, "aw", @progbits
    .p2align 3
vx_lazy_slot_\name:
    .quad 1b
    .asciz "\name"
    .endm

@stubs@

    .popsection
)stubs");
]=])
