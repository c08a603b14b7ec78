#pragma once

#include <Arcavel/InterfaceIds.h>
#include <Arcavel/VXException.h>
#include <Arcavel/VXPtr.h>

#include <atomic>
#include <type_traits>

/// The reference count of an engine object. It starts at 0, may be changed from any thread, and deletes the object
/// when it returns to 0. Objects are made by `vxMake` and held by `VXPtr`, which is all that should call this.
class VXObjBaseMT {
public:
    /// Both return the new count.
    VXINT32 addRef() const noexcept { return m_references.fetch_add(1, std::memory_order_relaxed) + 1; }
    VXINT32 release() const noexcept;
    /// Adds a reference unless the last one has already gone.
    VXBOOL tryAddRef() const noexcept;

protected:
    VXObjBaseMT() = default;
    // A copy is a new object, with owners of its own.
    VXObjBaseMT(const VXObjBaseMT&) noexcept {}
    VXObjBaseMT& operator=(const VXObjBaseMT&) noexcept { return *this; }
    virtual ~VXObjBaseMT();

private:
    mutable std::atomic<VXINT32> m_references = 0;
};

/// The root of every engine object. It is always a virtual base, so an object with many interfaces has one count.
class VXObject : public VXObjBaseMT {
public:
    /// This object as the interface `id`, or null. Adds no reference. Callers use `vx_qi`; classes get their answers
    /// from VXInterface and override this only to answer for another object or under a second identifier.
    virtual void* getInterface(VXUINT32 id);
};

/// Joins several interfaces in one class, which answers the identifiers of them all:
///
///     class ItemOptions final : public VXSmartObject<VXItemOptions, VXSignatureList> { ... };
///
/// A class with a single base needs no such help. The bases' constructors are inherited.
template <class... Bases>
class VXSmartObject : public virtual VXObject, public Bases... {
public:
    using Bases::Bases...;

    void* getInterface([[maybe_unused]] VXUINT32 id) override
    {
        void* found = nullptr;
        ((found = found ? found : askBase<Bases>(id)), ...);
        return found;
    }

private:
    template <class Base>
    void* askBase([[maybe_unused]] VXUINT32 id)
    {
        if constexpr (std::is_base_of_v<VXObject, Base>)
            return Base::getInterface(id);
        else
            return nullptr;
    }
};

/// Gives the interface or class `Self` the identifier `Id`, on top of the identifiers of its `Bases`:
///
///     class VXStream : public VXInterface<VXStream, VX_IID_STREAM> { ... };
///     class LineStream final : public VXInterface<LineStream, VX_IID_LINE_STREAM, FilteredStream> {
///         explicit LineStream(VXStream* inner) : VXInterface(inner) {}
///     };
template <class Self, VXUINT32 Id, class... Bases>
class VXInterface : public VXSmartObject<Bases...> {
public:
    using Identified = Self;
    static constexpr VXUINT32 kInterfaceId = Id;

    using VXSmartObject<Bases...>::VXSmartObject;

    void* getInterface(VXUINT32 id) override
    {
        return id == Id ? static_cast<Self*>(this) : VXSmartObject<Bases...>::getInterface(id);
    }
};

/// `object` as the interface `T`; null when it is null or has no such interface. Adds no reference.
template <class T>
T* vx_qi(VXObject* object)
{
    static_assert(std::is_same_v<typename T::Identified, T>, "T has no interface identifier of its own");
    return object ? static_cast<T*>(object->getInterface(T::kInterfaceId)) : nullptr;
}

template <class T>
const T* vx_qi(const VXObject* object)
{
    return vx_qi<T>(const_cast<VXObject*>(object));
}

template <class T, class Held>
auto vx_qi(const VXPtr<Held>& object)
{
    return vx_qi<T>(object.get());
}
