#pragma once

#include <Arcavel/VXHash.h>

/// The check value that each entry of an archive with an authenticity record keeps in its external attributes:
/// the sum and the exclusive or of its bytes.
class ZipAVHash final : public VXInterface<ZipAVHash, VX_IID_ZIP_AV_HASH, VXHash> {
public:
    static VXHashPtr create();

    VXUINT16 getAlgorithmID() const override { return VX_HASH_ALG_ZIPAV; }
    void calculate(const void* data, VXUINT32 length) override;
    void getHashValue(VXBuffer& value) override;
    void setHashValue(const void* value, VXUINT32 length) override;
    void reset() override { m_sumValue = m_xorValue = 0; }

    /// Whether the bytes seen match the value in an entry's raw external attributes.
    bool verify(VXUINT32 attributes) const;

private:
    VXUINT16 m_sumValue = 0;
    VXUINT16 m_xorValue = 0;
};
