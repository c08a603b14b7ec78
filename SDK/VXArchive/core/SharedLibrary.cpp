#include "core/SharedLibrary.h"

#include <Arcavel/VXException.h>

#include <dlfcn.h>

// The code stays mapped after dlclose, because libraries leave exit handlers and call-backs in one another.
SharedLibrary::SharedLibrary(const char* name, VXUINT32 failureStatus)
    : m_handle(dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE), dlclose), m_failureStatus(failureStatus)
{
    VX_RAISE_IF(!m_handle, failureStatus, dlerror());
}

void* SharedLibrary::symbol(const char* name) const
{
    void* address = dlsym(m_handle.get(), name);
    VX_RAISE_IF(!address, m_failureStatus, name);
    return address;
}
