#include <Arcavel/VXObject.h>

#include <cstdlib>

VXObjBaseMT::~VXObjBaseMT() = default;

VXINT32 VXObjBaseMT::release() const noexcept
{
    const VXINT32 count = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count < 0)
        std::abort();
    if (count == 0)
        delete this;
    return count;
}

VXBOOL VXObjBaseMT::tryAddRef() const noexcept
{
    for (VXINT32 count = m_references.load(std::memory_order_relaxed); count > 0;) {
        if (m_references.compare_exchange_weak(count, count + 1, std::memory_order_acquire))
            return true;
    }
    return false;
}

void* VXObject::getInterface(VXUINT32)
{
    return nullptr;
}
