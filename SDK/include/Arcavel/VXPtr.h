#pragma once

#include <Arcavel/VXException.h>

#include <concepts>
#include <new>
#include <utility>

/// Holds one reference to an engine object, or nothing. It converts to the raw pointer, which is how objects are
/// passed as arguments and compared. Dereferencing an empty one raises VX_E_NULL_POINTER.
template <class T>
class VXPtr {
public:
    VXPtr() = default;
    VXPtr(T* object) noexcept : m_object(object)
    {
        if (m_object)
            m_object->addRef();
    }
    VXPtr(const VXPtr& other) noexcept : VXPtr(other.m_object) {}
    VXPtr(VXPtr&& other) noexcept : m_object(other.detach()) {}
    template <class Derived>
    requires std::convertible_to<Derived*, T*> VXPtr(VXPtr<Derived> other)
    noexcept : m_object(other.detach()) {}
    ~VXPtr() { release(); }

    VXPtr& operator=(VXPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    /// Takes over a reference that the caller owns.
    void attach(T* object) noexcept
    {
        if (T* old = std::exchange(m_object, object))
            old->release();
    }
    /// Hands the reference to the caller.
    [[nodiscard]] T* detach() noexcept { return std::exchange(m_object, nullptr); }
    /// Gives the reference up; the pointer is empty afterwards.
    void release() noexcept { attach(nullptr); }

    VXBOOL isValid() const noexcept { return m_object != nullptr; }
    T* get() const noexcept { return m_object; }
    operator T*() const noexcept { return m_object; }
    T& operator*() const { return *operator->(); }
    T* operator->() const
    {
        if (!m_object)
            vxRaise(VX_E_NULL_POINTER);
        return m_object;
    }

private:
    T* m_object = nullptr;
};

/// Makes an engine object; raises VX_E_OUT_OF_MEMORY when there is no room for it. The constructor must not put
/// `this` in a VXPtr that it then drops: the count is still 0, so that would delete the object.
template <class T, class... Args>
VXPtr<T> vxMake(Args&&... args)
{
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    VX_RAISE_IF(!object, VX_E_OUT_OF_MEMORY);
    return object;
}
