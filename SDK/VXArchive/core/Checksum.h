#pragma once

#include <Arcavel/VXHash.h>

/// The base of the hashes whose whole state is one number of up to 32 bits.
class Checksum : public VXHash {
public:
    VXUINT16 getAlgorithmID() const final { return m_kind.algorithm; }
    void calculate(const void* data, VXUINT32 length) final;
    void getHashValue(VXBuffer& value) final;
    void setHashValue(const void* value, VXUINT32 length) final;
    void reset() final { m_value = m_kind.initialValue; }

protected:
    struct Kind {
        VX_HASH_ALG algorithm;
        VXUINT32 size; ///< In bytes.
        VXUINT32 initialValue;
        const char* badValueCondition;
    };

    explicit Checksum(const Kind& kind) : m_kind(kind), m_value(kind.initialValue) {}

private:
    /// The value that follows from `value` after `bytes`, which are never empty.
    virtual VXUINT32 advance(VXUINT32 value, VXBytes bytes) const = 0;

    Kind m_kind;
    VXUINT32 m_value;
};
