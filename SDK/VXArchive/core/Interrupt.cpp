/*
 * Stops work through a caller's flag; only its address is kept, so it must outlive its use.
 */
#include <Arcavel/VXException.h>
#include <Arcavel/VXInterrupt.h>

namespace {

std::atomic<const std::atomic<bool>*> g_interrupt = nullptr;

} // namespace

void vxSetInterrupt(const std::atomic<bool>* flag)
{
    g_interrupt = flag;
}

void vxCheckInterrupt()
{
    const std::atomic<bool>* flag = g_interrupt;
    VX_RAISE_IF(flag && *flag, VX_E_ABORT);
}
