/*
 * Holds a growable block of bytes from malloc, with a size in use and a capacity. Replacing the
 * block goes through adopt, which wipes the old one if the buffer is marked secret and then frees
 * it, so growing, assigning and releasing share one cleanup. By contrast, detach hands the block
 * to the caller unfreed. Growth raises its errors before adopt runs, so a failed one leaves the
 * contents as they were.
 */
#include <Arcavel/VXBuffer.h>
#include <Arcavel/VXException.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

namespace {

constexpr VXUINT64 kMaxSize = VXUINT32_MAX - 1;

} // namespace

void vxCleanseMemory(void* block, std::size_t size) noexcept
{
    // Unlike memset, explicit_bzero is not optimised away when the block is freed right after.
    if (block)
        explicit_bzero(block, size);
}

VXBuffer::VXBuffer(VXBytes bytes)
{
    appendData(bytes);
}

VXBuffer::VXBuffer(const VXBuffer& other)
{
    *this = other;
}

VXBuffer::VXBuffer(VXBuffer&& other) noexcept
{
    *this = std::move(other);
}

VXBuffer& VXBuffer::operator=(const VXBuffer& other)
{
    if (this != &other) {
        // Set before the copy, so that the block being replaced is wiped too when the source is
        // secret. Assignment adds the mark and does not clear it.
        m_secret |= other.m_secret;
        assign(other.base(), other.m_size);
    }
    return *this;
}

VXBuffer& VXBuffer::operator=(VXBuffer&& other) noexcept
{
    if (this != &other) {
        adopt(other.m_data, other.m_size, other.m_capacity);
        m_secret |= other.m_secret;
        other.detach();
    }
    return *this;
}

void VXBuffer::allocate(VXUINT32 size, VXBOOL zero)
{
    VX_RAISE_IF(size == 0, VX_E_INVALID_PARAMETER);
    release();
    void* block = zero ? std::calloc(size, 1) : std::malloc(size);
    VX_RAISE_IF(!block, VX_E_OUT_OF_MEMORY, "m_pBuffer == NULL");
    adopt(block, size, size);
}

void VXBuffer::reserve(VXUINT64 capacity)
{
    if (capacity <= m_capacity)
        return;
    VX_RAISE_IF(capacity > kMaxSize, VX_E_OUT_OF_MEMORY, "(VXUINT32_MAX - currentLen) <= cbData");
    void* block = std::malloc(capacity);
    VX_RAISE_IF(!block, VX_E_OUT_OF_MEMORY, "m_pBuffer == NULL");
    if (m_data)
        std::memcpy(block, m_data, m_size);
    adopt(block, m_size, static_cast<VXUINT32>(capacity));
}

void VXBuffer::resize(VXUINT64 size)
{
    if (size == 0) {
        release();
        return;
    }
    VX_RAISE_IF(size > kMaxSize, VX_E_OUT_OF_MEMORY, "(VXUINT32_MAX - currentLen) <= cbData");
    // Growth is by half, or to the size asked for if that is more: from 100, a request for 101
    // gives 150 and one for 400 gives 400.
    if (size > m_capacity) {
        // Not realloc, which could leave a secret behind in the old block.
        const VXUINT64 capacity = std::clamp(VXUINT64{m_capacity} + m_capacity / 2, size, kMaxSize);
        void* block = std::malloc(capacity);
        VX_RAISE_IF(!block, VX_E_OUT_OF_MEMORY, "m_pBuffer == NULL");
        if (m_data)
            std::memcpy(block, m_data, m_size);
        adopt(block, m_size, static_cast<VXUINT32>(capacity));
    }
    m_size = static_cast<VXUINT32>(size);
}

// A copy is built first and then moved in, so `data` may lie in this buffer. Null data empties it.
void* VXBuffer::assign(const void* data, VXUINT32 size)
{
    VX_RAISE_IF(data && size == 0, VX_E_INVALID_PARAMETER, "cbSize == 0");
    *this = data ? VXBuffer(vxBytes(data, size)) : VXBuffer();
    return m_data;
}

void* VXBuffer::assign(void* data, VXUINT32 size, VXBOOL copy)
{
    if (copy || !data)
        return assign(data, size);
    VX_RAISE_IF(size == 0, VX_E_INVALID_PARAMETER, "pBuffer && !cbSize");
    // From here the buffer owns the block and will pass it to free, so it must come from malloc or
    // calloc.
    adopt(data, size, size);
    return m_data;
}

VXUINT32 VXBuffer::appendData(const void* data, VXUINT32 size)
{
    VX_RAISE_IF(!data && size > 0, VX_E_INVALID_PARAMETER, "pData == __null");
    return appendData(vxBytes(data, size));
}

VXUINT32 VXBuffer::appendData(VXBytes bytes)
{
    if (bytes.empty())
        return m_size;
    // Growing moves the block, and with it any bytes that come from this buffer.
    const bool own = !std::less<LPCBYTE>()(bytes.data(), begin()) && std::less<LPCBYTE>()(bytes.data(), end());
    // An offset survives the move of the block, where the pointer would not.
    const std::ptrdiff_t ownOffset = own ? bytes.data() - m_data : 0;
    const VXUINT32 oldSize = m_size;
    resize(VXUINT64{oldSize} + bytes.size());
    std::memcpy(m_data + oldSize, own ? m_data + ownOffset : bytes.data(), bytes.size());
    return m_size;
}

VXUINT32 VXBuffer::append(const char* text, VXUINT32 length)
{
    const auto oldLength = static_cast<VXUINT32>(m_data ? strnlen(chars(), m_size) : 0);
    if (!text)
        return oldLength;
    const std::size_t added = length == VX_NPOS ? std::strlen(text) : length;
    // For "ab" stored with its terminator, adding "cde" gives 2 + 3 + 1 = 6: the old terminator is
    // overwritten, and the returned count includes the new one.
    const VXUINT64 needed = VXUINT64{oldLength} + added + 1;
    if (needed > m_size)
        resize(needed);
    std::memcpy(m_data + oldLength, text, added);
    m_data[needed - 1] = 0;
    return static_cast<VXUINT32>(needed);
}

char* VXBuffer::detach() noexcept
{
    char* block = chars();
    m_data = nullptr;
    m_size = m_capacity = 0;
    return block;
}

void VXBuffer::release() noexcept
{
    adopt(nullptr, 0, 0);
}

void VXBuffer::zeroMemory() noexcept
{
    std::fill(begin(), end(), 0);
}

bool VXBuffer::operator==(const VXBuffer& other) const noexcept
{
    return std::equal(begin(), end(), other.begin(), other.end());
}

void VXBuffer::adopt(void* block, VXUINT32 size, VXUINT32 capacity) noexcept
{
    // The whole capacity is wiped, since shrinking leaves old bytes beyond the size.
    if (m_secret)
        vxCleanseMemory(m_data, m_capacity);
    std::free(m_data);
    m_data = static_cast<LPBYTE>(block);
    m_size = size;
    m_capacity = capacity;
}
