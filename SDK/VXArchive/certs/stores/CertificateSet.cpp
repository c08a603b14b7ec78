/*
 * Keeps certificates in a list and finds equal ones through an index from hash to list position.
 * The two must change together. The hash only narrows down the candidates, and isEqual decides.
 */
#include "certs/stores/CertificateSet.h"

#include <utility>

VXBOOL CertificateSet::insert(VXCertificate* certificate)
{
    if (const std::optional<std::size_t> index = indexOf(certificate)) {
        // The new one takes over the position of the old, so the index entry still points to the
        // right place.
        if (certificate->hasPrivateKey() && !m_list[*index]->hasPrivateKey())
            m_list[*index] = certificate;
        return false;
    }
    m_list.push_back(certificate);
    m_indexByHash.emplace(certificate->getHashMapId(), m_list.size() - 1);
    return true;
}

VXBOOL CertificateSet::erase(const VXCertificate* certificate)
{
    const std::optional<std::size_t> index = indexOf(certificate);
    if (!index)
        return false;
    m_list.erase(m_list.begin() + static_cast<std::ptrdiff_t>(*index));
    // Later positions move down by one, so the index is rebuilt. The list is moved out first
    // because insert fills it again.
    m_indexByHash.clear();
    for (const VXCertificatePtr& kept : std::exchange(m_list, {}))
        insert(kept);
    return true;
}

VXCertificatePtr CertificateSet::find(const VXCertificate* certificate) const
{
    const std::optional<std::size_t> index = indexOf(certificate);
    return index ? m_list[*index] : nullptr;
}

std::optional<std::size_t> CertificateSet::indexOf(const VXCertificate* certificate) const
{
    // A hash of 0 says nothing, on either side.
    const VXUINT32 hash = certificate->getHashMapId();
    // A hash of 7 is compared with the entries under 7 and under 0, a hash of 0 with all of them.
    const auto sameHash =
        hash == 0 ? std::pair(m_indexByHash.begin(), m_indexByHash.end()) : m_indexByHash.equal_range(hash);
    for (auto [entry, end] : {sameHash, m_indexByHash.equal_range(0)}) {
        for (; entry != end; ++entry) {
            if (m_list[entry->second]->isEqual(certificate))
                return entry->second;
        }
    }
    return std::nullopt;
}
