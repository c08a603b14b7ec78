/*
 * Supplies the lookups that work on any certificate store, and the functions that create the
 * different kinds of store. The lookups walk the store's list and return the first match in its
 * order, while a selection collects all the certificates that meet the criteria. Certificate data
 * from memory and from files goes through the same bundle decoder, whose result becomes a
 * collection store.
 */
#include <Arcavel/VXCertificateStore.h>

#include "certs/WholeFile.h"
#include "certs/database/UNIXDB.h"
#include "certs/stores/CertStoreUNIXDB.h"
#include "certs/stores/CertificateFilter.h"
#include "certs/x509/CertificateBundle.h"

#include <Arcavel/VXFileException.h>
#include <Arcavel/VXHash.h>
#include <Arcavel/VXKeyPair.h>
#include <Arcavel/VXOpenPGPKey.h>
#include <Arcavel/VXSession.h>

#include <algorithm>

namespace {

template <class Predicate>
VXCertificatePtr findFirst(const VXCertificateStore& store, Predicate matches)
{
    // Held in a local, so that the iterator found below stays valid until its certificate is
    // returned.
    const VXCertificateList certificates = store.getCertificates();
    const auto found = std::ranges::find_if(certificates, matches);
    return found == certificates.end() ? nullptr : *found;
}

VXBuffer publicKeyHashOf(VXCertificate& certificate, VXUINT32 hashAlg)
{
    // SHA-1 is served from the certificate's own item, other algorithms by hashing the public key.
    // Without a public key the hash stays empty and matches nothing, because findByPublicKeyHash
    // rejects an empty hash beforehand.
    if (hashAlg == VX_HASH_ALG_SHA1)
        return certificate.blob(VX_CERT_PUBLIC_KEY_HASH);
    VXBuffer hash;
    if (const VXKeyPair::PublicPrivateKeyPtr key = certificate.getKeyPair().getPublicKey())
        key->getPublicKeyHash(hash, hashAlg);
    return hash;
}

VXCertificateStorePtr openFileStore(VXSession* session, VXCSTR fileName)
{
    // A missing name or a file exception gives an empty pointer; other exceptions go on to the
    // caller.
    try {
        return VXString::length(fileName) > 0 ? vxCreateCertificateFromFile(session, fileName) : nullptr;
    } catch (const VXFileException&) {
        return nullptr;
    }
}

} // namespace

VXCertificateIteratorPtr VXCertificateStore::getIterator(VXUINT32 flags) const
{
    return ObjectIterator<VXCertificatePtr>::create(getCertificates(flags));
}

VXCertificateIteratorPtr VXCertificateStore::select(VXUINT32 count, const VXSelect* criteria, VXUINT32 flags) const
{
    // The flags are used twice: first to narrow down the list, then to choose whether one matching
    // criterion is enough.
    return vxSelectIter(getIterator(flags), count, criteria, flags & VX_CERTS_MATCH_ANY);
}

VXCertificatePtr VXCertificateStore::findByID(VXBytes issuer, VXBytes serial) const
{
    VX_RAISE_IF(issuer.empty() || serial.empty(), VX_E_INVALID_PARAMETER);
    return findFirst(*this, [&](const VXCertificate* each) {
        // Both have to agree, since a serial number is unique only within its issuer.
        return std::ranges::equal(each->blob(VX_CERT_SERIAL), serial) &&
               std::ranges::equal(each->blob(VX_CERT_ISSUER), issuer);
    });
}

VXCertificatePtr VXCertificateStore::findByPublicKeyHash(VXBytes hash, VXUINT32 hashAlg) const
{
    VX_RAISE_IF(hash.empty(), VX_E_INVALID_PARAMETER);
    return findFirst(*this,
                     [&](VXCertificate* each) { return std::ranges::equal(publicKeyHashOf(*each, hashAlg), hash); });
}

VXCertificatePtr vxFindCertificate(const VXCertificateStore* store, const VXCertificate* certificate)
{
    return store ? findFirst(*store, [certificate](const VXCertificate* each) { return each->isEqual(certificate); })
                 : nullptr;
}

VXCertificateIteratorPtr vxSelectIter(VXCertificateIterator* source, VXUINT32 count,
                                      const VXCertificateStore::VXSelect* criteria, VXBOOL any)
{
    VX_RAISE_IF(!source || (count > 0 && !criteria), VX_E_INVALID_PARAMETER);
    const auto selected = ObjectIterator<VXCertificatePtr>::create();
    // The walk starts from the beginning wherever the source stood, and leaves it at its end.
    source->reset();
    while (const VXCertificatePtr certificate = source->next()) {
        const auto matches =
            std::count_if(criteria, criteria + count, [&](const auto& each) { return vxMatches(*certificate, each); });
        // If two of three criteria match, the certificate is taken only with `any`. Without
        // criteria, 0 matches equal a count of 0, and each certificate is taken.
        if (matches == count || (any && matches > 0))
            selected->push_back(certificate);
    }
    return selected;
}

VXCertificateStorePtr vxCreateCertificateStore(VXSession* session, VXUINT32 flags, VXCSTR name)
{
    VX_RAISE_IF(!session, VX_E_INVALID_PARAMETER);
    // Only for a file store is the name a path to open here. The session deals with the other
    // kinds and gets all the flags.
    return (flags & VX_STORE_KIND_MASK) == VX_STORE_FILE ? openFileStore(session, name)
                                                         : session->createStore(flags, name);
}

VXCertificateStorePtr vxCreateCertificateMemStore(VXSession* session, VXCertificateStore*, VXUINT32 flags)
{
    VX_RAISE_IF(!session, VX_E_INVALID_PARAMETER);
    return session->createMemStore(flags);
}

VXCertificateStorePtr vxCreateCertificate(VXSession* session, VXBytes data, VXBytes key, VXCSTR label,
                                          bool* passphraseWrong)
{
    // When the decoder returns no bundle, the caller gets an empty pointer instead of an empty
    // store.
    const std::optional<CertificateBundle> bundle =
        CertificateBundle::decode(session, data, key, label, passphraseWrong);
    return bundle ? CertStoreCollection::create(session, *bundle) : nullptr;
}

VXCertificateStorePtr vxCreateCertificateFromFile(VXSession* session, VXCSTR certificateFile, VXCSTR keyFile)
{
    const VXBuffer data = vxReadWholeFile(certificateFile);
    const bool hasKeyFile = VXString::length(keyFile) > 0;
    const VXBuffer key = hasKeyFile ? vxReadWholeFile(keyFile) : VXBuffer();
    // The label is the name of the file that supplies the key: the key file if there is one,
    // otherwise the certificate file. An empty certificate file gives no store, but the key file
    // has been read by then, so its errors come first.
    return data.isEmpty() ? nullptr : vxCreateCertificate(session, data, key, hasKeyFile ? keyFile : certificateFile);
}

VXCertificateStorePtr vxCreateStoreCollection(VXSession* session)
{
    return vxMake<CertStoreCollection>(session);
}

VXCertificateStorePtr vxCreateDatabaseStore(VXSession* session, VXUINT32 flags)
{
    // Only the kind of store reaches the database; other flags are dropped here.
    return vxMake<CertStoreUNIXDB>(session, std::make_shared<UNIXDB>(session, flags & VX_STORE_KIND_MASK));
}

VXCertificateStorePtr vxCreateKeyRingStore(VXSession* session, VXStream* ring)
{
    VX_RAISE_IF(!ring, VX_E_INVALID_PARAMETER);
    return CertStoreCollection::create(session, {vxReadOpenPGPKeys(session, vxReadToEnd(*ring), nullptr)});
}

VXCSTR vxGetFileNameUNIXDB(const VXCertificateStore* store)
{
    // A store of another type has no database file, and gives a null pointer.
    const auto* database = vx_qi<CertStoreUNIXDB>(store);
    return database ? database->getFileName() : nullptr;
}
