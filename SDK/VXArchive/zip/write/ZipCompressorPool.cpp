#include "zip/write/ZipCompressorPool.h"

#include <algorithm>

VXCompressStreamPtr ZipCompressorPool::take(VXSession* session, VXStream* output, const VXCompressMethod& method)
{
    VXCompressStreamPtr compressor = method.getMethodID() == VX_COMPRESS_METHOD_STORE ? nullptr : takeIdle(method);
    if (!compressor)
        return vxCreateCompressStreamEx(session, output, true, method.getMethodID(), method.getLevel(),
                                        method.getOptions());
    compressor->reset(output, method.getLevel(), method.getOptions());
    return compressor;
}

VXCompressStreamPtr ZipCompressorPool::takeIdle(const VXCompressMethod& method)
{
    const VXCriticalSection guard(m_lock);
    if (m_idle.empty())
        return {};
    // One of another kind makes way for the new one.
    if (const auto match = std::ranges::find(m_idle, method, &Idle::method); match != m_idle.end())
        std::swap(*match, m_idle.back());
    Idle idle = std::move(m_idle.back());
    m_idle.pop_back();
    return idle.method == method ? std::move(idle.compressor) : nullptr;
}

void ZipCompressorPool::giveBack(VXCompressStreamPtr compressor, const VXCompressMethod& method)
{
    if (method.getMethodID() == VX_COMPRESS_METHOD_STORE)
        return;
    const VXCriticalSection guard(m_lock);
    m_idle.push_back({method, std::move(compressor)});
}

void ZipCompressorPool::clear()
{
    const VXCriticalSection guard(m_lock);
    m_idle.clear();
}
