// What a call of a pure virtual function runs: it can only come from a fault, so it says so and stops the program.
//
// The C++ run-time library has one of its own, and defining it here changes nothing in what happens. It changes
// where the loader finds it: every slot of a virtual table of an abstract class points to it (about 15,000 of them),
// and while it lay in a library each slot needed a relocation by name, 24 bytes apiece, read and looked up at every
// start. Defined in the program, the slots are relative relocations, which the linker packs into a few bytes each.

#include <unistd.h>

#include <exception>

extern "C" [[noreturn]] void __cxa_pure_virtual()
{
    constexpr char kMessage[] = "pure virtual method called\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    std::terminate();
}
