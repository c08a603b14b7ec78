#pragma once

#include <Arcavel/VXString.h>

#include <memory>

/// A shared library opened at run time: a plug-in, or a library too costly to load in runs that do not need it.
/// Its functions may be called while this object lives.
class SharedLibrary {
public:
    /// Opens the library as `dlopen` finds it; raises `failureStatus`, with the loader's reason, when it cannot.
    SharedLibrary(const char* name, VXUINT32 failureStatus);

    /// The function `name`; raises the failure status when the library has none.
    template <class Function>
    Function* function(const char* name) const
    {
        return reinterpret_cast<Function*>(symbol(name));
    }

private:
    void* symbol(const char* name) const;

    std::unique_ptr<void, int (*)(void*)> m_handle;
    VXUINT32 m_failureStatus;
};

/// Declares a member that holds the function `name` of the SharedLibrary member `library`, typed by its own header.
#define VX_IMPORT(library, name) decltype(&::name) const name = (library).function<decltype(::name)>(#name)
