#pragma once

#include <Arcavel/VXObject.h>

/// An object that saves itself into a block of memory and loads itself from one. Not counted itself, so that value
/// types can be persistent; an engine object derives from VXPersistentObject to answer VX_IID_PERSIST_MEMORY.
class VXPersistMemory {
public:
    using Identified = VXPersistMemory;
    static constexpr VXUINT32 kInterfaceId = VX_IID_PERSIST_MEMORY;

    /// The number of bytes that `save` would write now.
    virtual VXUINT32 sizeMax(VXUINT32 flags) const = 0;
    /// Returns the number of bytes consumed; raises when they are too few or damaged.
    virtual VXUINT32 load(const void* data, VXUINT32 size, VXUINT32 flags) = 0;
    /// Returns the number of bytes written; raises when the block is too small.
    virtual VXUINT32 save(void* data, VXUINT32 size, VXUINT32 flags) const = 0;

    /// What `save` writes, in a buffer of exactly that size.
    VXBuffer saveToBuffer(VXUINT32 flags = 0) const
    {
        VXBuffer blob;
        blob.resize(sizeMax(flags));
        if (!blob.isEmpty())
            blob.resize(save(blob.base(), blob.size(), flags));
        return blob;
    }

protected:
    ~VXPersistMemory() = default;
};

/// An engine object that `vx_qi<VXPersistMemory>` finds.
class VXPersistentObject : public virtual VXObject, public VXPersistMemory {
public:
    void* getInterface(VXUINT32 id) override
    {
        return id == VX_IID_PERSIST_MEMORY ? static_cast<VXPersistMemory*>(this) : nullptr;
    }
};
