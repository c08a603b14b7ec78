#pragma once

#include <Arcavel/VXCertificate.h>

#include <optional>
#include <unordered_map>

/// Certificates in the order of their arrival, of which no two are equal. Not thread-safe.
class CertificateSet {
public:
    /// False when an equal one is there; the new one still takes its place if only that has the private key.
    VXBOOL insert(VXCertificate* certificate);
    VXBOOL erase(const VXCertificate* certificate);
    /// The equal one, or an empty pointer.
    VXCertificatePtr find(const VXCertificate* certificate) const;

    const VXCertificateList& list() const { return m_list; }

private:
    std::optional<std::size_t> indexOf(const VXCertificate* certificate) const;

    VXCertificateList m_list;
    std::unordered_multimap<VXUINT32, std::size_t> m_indexByHash;
};
