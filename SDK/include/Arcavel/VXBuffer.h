#pragma once

#include <Arcavel/VXTypes.h>

/// Overwrites memory that held a secret, in a way that the optimiser cannot drop.
void vxCleanseMemory(void* block, std::size_t size) noexcept;

/// Owns one block of bytes from the C allocator. The size is 0 exactly when there is no block.
///
/// A block that cannot be allocated, or would reach 4 GiB, raises VX_E_OUT_OF_MEMORY. A buffer marked as secret
/// cleanses every block that it lets go of, and passes the mark on to its copies. Not thread-safe.
class VXBuffer {
public:
    VXBuffer() = default;
    explicit VXBuffer(VXBytes bytes);
    VXBuffer(const VXBuffer& other);
    VXBuffer(VXBuffer&& other) noexcept;
    VXBuffer& operator=(const VXBuffer& other);
    VXBuffer& operator=(VXBuffer&& other) noexcept;
    ~VXBuffer()
    {
        if (m_data)
            release();
    }

    /// Replaces the block by one of `size` bytes, which must not be 0.
    void allocate(VXUINT32 size, VXBOOL zero = false);
    /// Changes the size and keeps the content; added bytes are not initialised. Growth is amortised.
    void resize(VXUINT64 size);
    /// Makes room for `capacity` bytes in all, keeping the size and the content, so that filling the buffer up to
    /// there needs no more blocks. A buffer that had none has one afterwards, so it is no longer empty.
    void reserve(VXUINT64 capacity);

    /// Replaces the content by a copy of the bytes, which may lie in this buffer. A null `data` empties the buffer;
    /// any other must come with a size.
    void* assign(const void* data, VXUINT32 size);
    /// The same when `copy` is true; otherwise takes over `data`, a block from the C allocator.
    void* assign(void* data, VXUINT32 size, VXBOOL copy);
    /// Appends bytes, which may lie in this buffer, and returns the new size.
    VXUINT32 appendData(const void* data, VXUINT32 size);
    VXUINT32 appendData(VXBytes bytes);
    /// Treats the content as terminated 8-bit text and appends to that. Returns the text's size with its terminator.
    VXUINT32 append(const char* text, VXUINT32 length = VX_NPOS);

    /// Hands the block to the caller, who must `free` it.
    char* detach() noexcept;
    void release() noexcept;
    void zeroMemory() noexcept;

    void markSecret() noexcept { m_secret = true; }
    VXBOOL isSecret() const noexcept { return m_secret; }

    VXUINT32 size() const noexcept { return m_size; }
    VXBOOL isEmpty() const noexcept { return !m_data; }
    bool operator!() const noexcept { return !m_data; }

    void* base() noexcept { return m_data; }
    const void* base() const noexcept { return m_data; }
    LPBYTE data() noexcept { return m_data; }
    LPCBYTE data() const noexcept { return m_data; }
    char* chars() noexcept { return static_cast<char*>(base()); }
    const char* chars() const noexcept { return static_cast<const char*>(base()); }

    // These make a buffer a contiguous range, which converts to VXBytes and VXMutableBytes.
    LPBYTE begin() noexcept { return m_data; }
    LPCBYTE begin() const noexcept { return m_data; }
    LPBYTE end() noexcept { return m_data + m_size; }
    LPCBYTE end() const noexcept { return m_data + m_size; }
    VXBytes bytes() const noexcept { return {m_data, m_size}; }

    /// The byte at `index`, or 0 outside the block.
    VXBYTE operator[](std::size_t index) const noexcept { return index < m_size ? m_data[index] : 0; }
    /// Compares the bytes, not in constant time.
    bool operator==(const VXBuffer& other) const noexcept;

private:
    void adopt(void* block, VXUINT32 size, VXUINT32 capacity) noexcept;

    LPBYTE m_data = nullptr;
    VXUINT32 m_size = 0;
    VXUINT32 m_capacity = 0;
    bool m_secret = false;
};

/// A buffer for passwords, PINs and keys: secret from the start.
class VXSimpleSecureBuffer : public VXBuffer {
public:
    VXSimpleSecureBuffer() noexcept { markSecret(); }
    explicit VXSimpleSecureBuffer(VXBytes bytes) : VXSimpleSecureBuffer() { appendData(bytes); }
    using VXBuffer::operator=;

    /// Overwrites the content with zeros and keeps the block.
    void cleanse() noexcept { vxCleanseMemory(base(), size()); }
    void cleanseAndRelease() noexcept { release(); }
};
