#pragma once

// Just enough DER for the frame of an evidence record, which OpenSSL does not know: one-byte tags, definite lengths.

#include <Arcavel/ByteReader.h>

#include <initializer_list>

inline constexpr VXBYTE DER_INTEGER = 0x02;
inline constexpr VXBYTE DER_OCTET_STRING = 0x04;
inline constexpr VXBYTE DER_SEQUENCE = 0x30;
/// Plus n: the constructed field [n].
inline constexpr VXBYTE DER_CONTEXT = 0xA0;

/// The element whose content is these parts.
VXBuffer vxDer(VXBYTE tag, std::initializer_list<VXBytes> parts);

/// Reads elements one after another. Another tag than expected, or a cut element, raises the status given.
class DerReader {
public:
    DerReader(VXBytes der, VXUINT32 malformed) : m_bytes(der, malformed), m_malformed(malformed) {}

    bool atEnd() const { return m_bytes.atEnd(); }
    bool startsWith(VXBYTE tag) const { return !atEnd() && m_bytes.rest().front() == tag; }

    VXBytes content(VXBYTE tag);
    /// With its tag and length.
    VXBytes element(VXBYTE tag);
    DerReader enter(VXBYTE tag) { return {content(tag), m_malformed}; }

private:
    ByteReader m_bytes;
    VXUINT32 m_malformed;
};
