#include "crypto/KeyTransform.h"

#include "crypto/OpenPGPNumbers.h"
#include "crypto/SignatureFormats.h"

#include <algorithm>

namespace {

VXUINT32 storedSize(VXUINT32 blockSize, VXUINT32 flags)
{
    return blockSize + (flags & VXKeyPair::IMPORT_EXPORT_PGP ? VX_MPI_HEADER_SIZE : 0);
}

VXBuffer loadBlock(VXBytes stored, VXUINT32 blockSize, VXUINT32 flags)
{
    if (!(flags & VXKeyPair::IMPORT_EXPORT_PGP)) {
        VX_RAISE_IF(stored.size() != blockSize, VX_E_INVALID_PARAMETER);
        return vxReverse(stored);
    }
    const VXUINT32 bits = ByteReader(stored).u16be();
    ByteReader reader(stored);
    VXBytes number = vxReadMPI(reader);
    // Some writers keep the leading zeros that their bit count leaves out.
    if (vxCalcMPI(number) != bits)
        number = stored.subspan(VX_MPI_HEADER_SIZE);
    VX_RAISE_IF(vxCalcMPI(number) != bits, VX_E_INVALID_PARAMETER);
    return vxPadNumber(number, blockSize);
}

} // namespace

VXUINT32 KeyTransform::transform(const void* in, VXUINT32 inSize, void* out, VXUINT32 room, VXBOOL final)
{
    VX_RAISE_IF(!in || !out || !final, VX_E_INVALID_PARAMETER);
    VX_RAISE_IF(inSize > m_inputSize || room < m_outputSize, VX_E_INVALID_PARAMETER);
    VXBuffer result = m_operation(vxBytes(in, inSize));
    result.markSecret();
    VX_RAISE_IF(result.size() > m_outputSize, VX_E_CRYPTO_ERROR);
    std::ranges::copy(result, static_cast<LPBYTE>(out));
    return result.size();
}

VXPtr<VXDataTransform> vxCreateRSAPublicTransform(VXUINT32 blockSize, VXUINT32 flags, KeyTransform::Operation encrypt)
{
    // Encrypted blocks are stored just as signatures are.
    return vxMake<KeyTransform>(blockSize, storedSize(blockSize, flags),
                                [flags, encrypt = std::move(encrypt)](VXBytes plain) {
                                    return vxFormatSignature(VXKeyPair::PUBLIC_KEY_RSA, encrypt(plain), flags);
                                });
}

VXPtr<VXDataTransform> vxCreateRSAPrivateTransform(VXUINT32 blockSize, VXUINT32 flags, KeyTransform::Operation decrypt)
{
    return vxMake<KeyTransform>(storedSize(blockSize, flags), blockSize,
                                [blockSize, flags, decrypt = std::move(decrypt)](VXBytes stored) {
                                    return decrypt(loadBlock(stored, blockSize, flags));
                                });
}
