/*
 * Judges whether certificates can serve as contingency keys and sorts those of a store into
 * accepted, set aside and rejected. A verdict is a set of flags in which 0 means accepted; the
 * certificate check adds its own flag to what the algorithm check returns. The store evaluation
 * answers from the counts of the groups.
 */
#include <Arcavel/VXContingencyKey.h>

namespace {

constexpr VXUINT32 kLeastBits = 2048;

VXContingencyKeys::Group& groupFor(VXContingencyKeys& keys, const VXCertificate* certificate)
{
    VXString name;
    VXUINT32 bits = 0;
    const VXUINT32 verdict = vxCertIsValidContingencyKey(certificate, name, bits);
    if (verdict == 0)
        return keys.accepted;
    // Being a CA or unable to encrypt outweighs other flags: a CA with a 1024-bit RSA key is also
    // too short, yet it is set aside and does not fail the store.
    return verdict & (VX_CONTINGENCY_IS_CA | VX_CONTINGENCY_CANNOT_ENCRYPT) ? keys.setAside : keys.rejected;
}

} // namespace

VXUINT32 vxCertIsValidContingencyKeyAlg(VXCSTR name, VXUINT32 bits)
{
    if (!name || bits == 0)
        return VX_CONTINGENCY_UNREADABLE;
    if (VXString::compareIgnoreCase(name, L"RSA") != 0)
        return VX_CONTINGENCY_NOT_RSA;
    return bits < kLeastBits ? VX_CONTINGENCY_TOO_SHORT : 0;
}

VXUINT32 vxCertIsValidContingencyKey(const VXCertificate* certificate, VXString& name, VXUINT32& bits)
{
    if (!certificate)
        return VX_CONTINGENCY_UNREADABLE;
    name.truncate(0);
    bits = 0;
    const bool openPGP = certificate->getType() == VX_CERT_TYPE_OPENPGP;
    if (openPGP && !certificate->isEncryptionKey())
        return VX_CONTINGENCY_CANNOT_ENCRYPT;

    name = certificate->text(VX_CERT_KEY_ALGORITHM);
    bits = certificate->number(VX_CERT_KEY_BITS);
    if (name.isEmpty() || bits == 0)
        return VX_CONTINGENCY_UNREADABLE;
    const bool authority = !openPGP && !(certificate->getFlags() & VXCertificate::FLAG_END_ENTITY);
    return (authority ? VX_CONTINGENCY_IS_CA : 0) | vxCertIsValidContingencyKeyAlg(name, bits);
}

VXBOOL vxCertStoreEvaluateContingencyKey(VXSession* session, const VXCertificateStore* store, VXContingencyKeys* result)
{
    VXContingencyKeys unwanted;
    // A caller that wants just the answer passes null; the groups are then built and dropped.
    VXContingencyKeys& keys = result ? *result : unwanted;
    keys.accepted.count = keys.setAside.count = keys.rejected.count = 0;
    if (!store)
        return false;
    for (const VXCertificatePtr& certificate : store->getCertificates()) {
        VXContingencyKeys::Group& group = groupFor(keys, certificate);
        if (!group.store)
            group.store = vxCreateCertificateStore(session, VX_STORE_MEMORY);
        if (group.store->add(certificate))
            ++group.count;
    }
    // One rejected certificate fails the whole store, while those set aside have no say.
    return keys.accepted.count > 0 && keys.rejected.count == 0;
}

VXBOOL vxCertStoreEvaluateContingencyKeyData(VXSession* session, VXBytes data, VXContingencyKeys* result)
{
    return !data.empty() && vxCertStoreEvaluateContingencyKey(session, vxCreateCertificate(session, data), result);
}
