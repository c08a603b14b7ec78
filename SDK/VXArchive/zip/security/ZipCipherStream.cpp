/*
 * Passes data through the cipher of a derived class, enciphering writes in a buffer of its own and
 * deciphering reads straight into the caller's, while one position counts the plain bytes.
 */
#include "zip/security/ZipCipherStream.h"

#include <algorithm>

VXUINT32 ZipCipherStream::write(const void* buffer, VXUINT32 size)
{
    VXStream& target = inner();
    for (VXBytes plain = vxBytes(buffer, size); !plain.empty(); plain = plain.subspan(m_cipherText.size())) {
        // 150000 bytes go out as 65536, 65536 and 18928.
        m_cipherText.resize(std::min(plain.size(), kStep));
        encrypt(plain.first(m_cipherText.size()), m_cipherText.data());
        vxWriteFully(&target, m_cipherText);
    }
    m_position += size;
    return size;
}

VXUINT32 ZipCipherStream::read(void* buffer, VXUINT32 size)
{
    const VXUINT32 count = size == 0 ? 0 : readDecrypted({static_cast<LPBYTE>(buffer), size});
    m_position += count;
    return count;
}

VXUINT64 ZipCipherStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    VX_RAISE_IF(!vxIsTell(offset, origin, segment), VX_E_STREAM_CANNOT_SEEK);
    return m_position;
}

VXUINT32 ZipCipherStream::getStat(VXStat* stat)
{
    // Anything else that the inner stream can do is masked out.
    return inner().getStat(stat) & (VX_STREAM_READ | VX_STREAM_WRITE | VX_STREAM_STORED);
}
