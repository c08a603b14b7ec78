#pragma once

#include <Arcavel/VXHash.h>

/// What digests and HMACs share: the first request for the value ends the computation, and later data is ignored until
/// `reset`.
class BaseDigest : public VXHash {
public:
    void calculate(const void* data, VXUINT32 length) final;
    void getHashValue(VXBuffer& value) final;
    void setHashValue(const void* value, VXUINT32 length) final;
    void reset() final;

protected:
    explicit BaseDigest(VXUINT32 valueSize) : m_valueSize(valueSize) {}

    virtual void update(VXBytes data) = 0;
    virtual void finish(VXMutableBytes value) = 0;
    virtual void restart() = 0;

private:
    const VXUINT32 m_valueSize;
    VXSimpleSecureBuffer m_value; ///< Empty while the computation runs.
};
