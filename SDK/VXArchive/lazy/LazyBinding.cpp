// The run-time half of the stubs that cmake/LazyStubs.cmake writes: it opens a library on the first call of one of its
// functions and binds that function's slot.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// A library or function that the program was built with is gone; the loader would have stopped the program at its
// start, so this stops it in the same words and with the same status.
[[noreturn]] void stop(const char* what)
{
    const char* reason = dlerror();
    std::string message = program_invocation_short_name;
    message.append(": ").append(what).append(": ").append(reason ? reason : "unknown reason").append("\n");
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
    _exit(127);
}

void* open(void** library)
{
    void* handle = __atomic_load_n(library, __ATOMIC_ACQUIRE);
    if (handle)
        return handle;
    // Threads that race here get the same handle, because dlopen counts a second opening of a library.
    // RTLD_GLOBAL makes it what linking would have made it, the provider of its names to libraries opened later.
    handle = dlopen(reinterpret_cast<const char*>(library + 1), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    if (!handle)
        stop("error while loading shared libraries");
    __atomic_store_n(library, handle, __ATOMIC_RELEASE);
    return handle;
}

} // namespace

/// Binds `slot`, which the function's name follows, to that function of `library`, a handle slot that the library's
/// name follows, and returns its address. Called by the stubs only, from any thread.
extern "C" __attribute__((visibility("hidden"))) void* vx_lazy_bind(void** slot, void** library)
{
    void* address = dlsym(open(library), reinterpret_cast<const char*>(slot + 1));
    if (!address)
        stop("symbol lookup error");
    __atomic_store_n(slot, address, __ATOMIC_RELEASE);
    return address;
}
