#pragma once

#include <Arcavel/VXLock.h>
#include <Arcavel/VXObject.h>

/// The proxy that all weak references to one object share. It outlives the object. Thread-safe.
template <class T>
class WeakPointer final : public virtual VXObject {
public:
    explicit WeakPointer(T& target) : m_target(&target), m_count(&target) {}

    /// The object, or an empty pointer once its last reference has gone.
    VXPtr<T> resolve() const
    {
        VXCriticalSection guard(m_lock);
        VXPtr<T> strong;
        if (m_target && m_count->tryAddRef())
            strong.attach(m_target);
        return strong;
    }

    void clear()
    {
        VXCriticalSection guard(m_lock);
        m_target = nullptr;
    }

private:
    mutable VXAutoCriticalSection m_lock;
    T* m_target;
    // Finding the count through m_target would read its virtual table, which changes while it is being destroyed.
    const VXObjBaseMT* m_count;
};

/// Mixed into a class that is a `T`, lets VXWeakPtr<T> refer to its objects.
template <class T>
class WeakSource {
public:
    VXPtr<WeakPointer<T>> getWeakPointer()
    {
        VXCriticalSection guard(m_proxyLock);
        if (!m_proxy)
            m_proxy = vxMake<WeakPointer<T>>(dynamic_cast<T&>(*this));
        return m_proxy;
    }

protected:
    WeakSource() = default;
    virtual ~WeakSource()
    {
        if (m_proxy)
            m_proxy.get()->clear();
    }

private:
    VXAutoCriticalSection m_proxyLock;
    VXPtr<WeakPointer<T>> m_proxy;
};

/// Refers to an object without keeping it alive. The object's class must derive from WeakSource<T>.
template <class T>
class VXWeakPtr {
public:
    VXWeakPtr() = default;
    explicit VXWeakPtr(T* target) { set(target); }

    void set(T* target)
    {
        auto* source = dynamic_cast<WeakSource<T>*>(target);
        VX_RAISE_IF(target && !source, VX_E_NOT_INITIALIZED);
        m_proxy = source ? source->getWeakPointer() : nullptr;
    }
    void release() noexcept { m_proxy.release(); }

    /// The object, or an empty pointer when none was set or it has gone.
    VXPtr<T> get() const { return m_proxy ? m_proxy->resolve() : nullptr; }
    /// Whether an object was set; it may have gone since.
    VXBOOL isValid() const noexcept { return m_proxy.isValid(); }

private:
    VXPtr<WeakPointer<T>> m_proxy;
};
