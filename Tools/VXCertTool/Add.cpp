/*
 * Puts the certificates and CRLs of one file, or of each file directly inside a folder, into
 * certificate stores. addCerts builds a single Adder and hands it the files one by one; within a
 * file the certificates go in before the CRLs, which lets a CRL follow its issuer from the same
 * file. Each item yields an Outcome, and the best one stands for the whole file. A store named in
 * the options takes everything; otherwise a certificate goes where its kind belongs, and a CRL to
 * the first store that has its issuer.
 */
#include "VXCertTool/Commands.h"
#include "VXCertTool/Console.h"
#include "VXCertTool/Store.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <utility>

namespace certtool {

namespace {

/// From worst to best.
enum class Outcome {
    /// The file held no certificate and no CRL.
    Unread,
    // Also the value addCertFile starts from, so a file for which nothing better happens counts as
    // failed.
    Failed,
    /// The passphrase, missing or wrong, kept the file shut, or the key fits none of its certificates; the message
    /// has said so.
    Refused,
    /// Read, but not to be believed; the reason has been printed.
    CrlRefused,
    // From here on an outcome is no failure to addFolder, which compares with CrlRefused; a new
    // value must be placed with that in mind.
    CrlPresent,
    CertificatePresent,
    Stored,
};

/// The first end entity, then the others from the last to the first, which in a chain is from the root down.
VXCertificateList inStoringOrder(VXCertificateList bundle)
{
    // For leaf, intermediate, root the rotation gives intermediate, root, leaf, and the reversal
    // leaf, root, intermediate. Without an end entity the list is only reversed.
    const auto endEntity = std::ranges::find_if(bundle, [](const VXCertificatePtr& certificate) {
        return certificate->getFlags() & VXCertificate::FLAG_END_ENTITY;
    });
    if (endEntity != bundle.end())
        std::rotate(endEntity, endEntity + 1, bundle.end());
    std::ranges::reverse(bundle);
    return bundle;
}

// The order of the tests decides: a certificate with a private key goes to MY even when it is an
// authority or self-signed, and the self-signed flag counts only for one that is no end entity.
const StoreKind& naturalStoreOf(const VXCertificate& certificate)
{
    if (certificate.hasPrivateKey())
        return kMyStore;
    if (certificate.getFlags() & VXCertificate::FLAG_END_ENTITY)
        return kAddressBookStore;
    return certificate.getFlags() & VXCertificate::FLAG_SELF_SIGNED ? kRootStore : kCaStore;
}

/// Other certificates are trusted through those of ROOT and CA, so one there that cannot vouch for them is named.
void warnIfUnfitAuthority(const Store& store, const VXCertificate& certificate, const VXString& name)
{
    const std::string_view kind = store.name;
    if (kind != kRootStore.name && kind != kCaStore.name)
        return;
    if (certificate.getFlags() & VXCertificate::FLAG_END_ENTITY)
        printFormat(L"Warning: %1!s! is not a certificate authority!\n", name);
    const VXUINT32 status = certificate.check();
    if (status & VX_CERT_STATUS_EXPIRED) {
        // The expired status also covers a certificate whose time has not come, so the start date
        // tells the two apart. If that date cannot be read, the message says expired.
        VXDate from;
        const bool early = certificate.getDate(from, VX_CERT_NOT_BEFORE) && VXDate::currentTime() < from;
        printFormat(early ? L"Warning: %1!s! is not valid yet!\n" : L"Warning: %1!s! has expired!\n", name);
    }
    // A chain's checks take its root's signature on trust.
    const bool selfSigned = certificate.getFlags() & VXCertificate::FLAG_SELF_SIGNED;
    if ((status & VX_CERT_STATUS_BAD_SIGNATURE) || (selfSigned && !vxIsIssuedBy(certificate, certificate)))
        printFormat(L"Warning: the signature of %1!s! is broken!\n", name);
}

class Adder {
public:
    Adder(VXSession* session, const Options& options)
        : m_session(session), m_options(options), m_friendlyName(options.friendlyName)
    {
        // Opened once, before a file is read, and then used for every item.
        if (options.store)
            m_namedStore = openStore(session, options.store);
    }

    /// With `report`, says so when the file has no certificate, and when it has no CRL.
    Outcome addCertFile(const char* file, bool report)
    {
        VXCertificateList certificates;
        std::vector<VXCRLPtr> crls;
        bool explained = false;
        // The flag is set when the reader has already told the user why the file stayed shut, so
        // no second message follows.
        if (const VXCertificateStorePtr content = readCertificateFile(m_session, file, m_options.keyFile, &explained)) {
            certificates = inStoringOrder(content->getCertificates());
            if (!isStandardStream(file))
                crls = crlsOf(content);
        }
        if (explained)
            return Outcome::Refused;
        if (certificates.empty() && crls.empty() && !report)
            return Outcome::Unread;

        // With reporting on, a file that held nothing gets this far too and ends as failed rather
        // than unread.
        Outcome best = Outcome::Failed;
        if (report && certificates.empty())
            printFormat(L"Failed to read certificate from %1!t!. Certificate was not added!\n\n", file);
        // Taking the maximum means that one stored certificate makes the file count as stored,
        // even if others in it were refused or already present.
        for (const VXCertificatePtr& certificate : firstOrAll(certificates))
            best = std::max(best, storeCertificate(file, certificate));
        if (report && crls.empty())
            printFormat(L"Failed to read CRL from %1!t!. CRL was not added!\n\n", file);
        for (const VXCRLPtr& crl : firstOrAll(crls))
            best = std::max(best, storeCRL(file, crl));
        return best;
    }

private:
    template <class Element>
    std::span<const Element> firstOrAll(const std::vector<Element>& list) const
    {
        // Without -all only the first element is taken, which for certificates is the end entity
        // if the file has one. An empty list must ask for zero elements, because taking one from
        // an empty span is undefined.
        return std::span(list).first(m_options.all || list.empty() ? list.size() : 1);
    }

    Outcome storeCertificate(const char* file, VXCertificate* certificate)
    {
        VXString name;
        if (!certificate->getText(name, VX_CERT_DISPLAY_NAME)) {
            printFormat(L"Failed to read certificate name from %1!t!. Certificate was not added!\n\n", file);
            return Outcome::Failed;
        }
        // With no named store the choice is made per certificate, so one bundle may be spread over
        // several stores.
        const Store store = m_namedStore ? *m_namedStore : openStore(m_session, naturalStoreOf(*certificate).name);
        printFormat(L"Adding Certificate: %1!s! to %2!s!\n", name, store.place());
        // The exchange leaves null behind, so later certificates, also those from other files of a
        // folder, get no friendly name. It is spent even if the storing below fails, but not by a
        // certificate whose name could not be read.
        const char* friendlyName = std::exchange(m_friendlyName, nullptr);
        if (friendlyName)
            printFormat(L"   with Friendly Name: %1!t!\n", friendlyName);
        printFormat(L"   using certFile: %1!t!\n", file);
        if (m_options.keyFile)
            printFormat(L"      and keyFile: %1!t!\n", m_options.keyFile);

        const Outcome outcome = addTo(store, certificate, friendlyName);
        if (outcome == Outcome::Stored)
            warnIfUnfitAuthority(store, *certificate, name);
        if (outcome == Outcome::Failed)
            printFormat(L"Failed to add certificate to store: %1!t!\n", store.name);
        printLine();
        return outcome;
    }

    static Outcome addTo(const Store& store, VXCertificate* certificate, const char* friendlyName)
    {
        // A store that throws costs only this certificate; the caller goes on with the rest of the
        // bundle.
        try {
            // This also renames a copy that is stored already.
            if (friendlyName)
                store.update().setFriendlyName(certificate, VXString(friendlyName));
            VXUINT32 added = 0;
            const VXCertificatePtr held = store.certificates->add(certificate, VX_STORE_ADD_NEWER, &added);
            // Three results are told apart: no certificate back is a failure, one back with a
            // nonzero count is stored, and one back with a count of zero was there before.
            if (!held || added)
                return held ? Outcome::Stored : Outcome::Failed;

            printFormat(L"Certificate already exists in store: %1!t!\n", store.name);
            // The held certificate may be a different one from that in the file, and then it was
            // not the one renamed.
            if (friendlyName && held->isEqual(certificate))
                printLine("Set friendly name on existing certificate!");
            return Outcome::CertificatePresent;
        } catch (const VXException&) {
            return Outcome::Failed;
        }
    }

    Outcome storeCRL(const char* file, VXCRL* crl) const
    {
        // A named store is the only one searched, even if the issuer is in another.
        if (m_namedStore) {
            if (const VXCertificatePtr issuer = m_namedStore->update().getIssuerCRL(crl))
                return addTo(*m_namedStore, crl, *issuer, file);
            if (refuseForged(*m_namedStore, crl, file))
                return Outcome::CrlRefused;
            printFormat(L"CRL from %1!t! is invalid. CRL was not added!\n\n", file);
            return Outcome::Failed;
        }

        // The opened stores are kept, so that the second pass can go through them without opening
        // them again.
        std::vector<Store> stores;
        for (const StoreKind& kind : kStoreKinds) {
            stores.push_back(openStore(m_session, kind.name));
            if (const VXCertificatePtr issuer = stores.back().update().getIssuerCRL(crl))
                return addTo(stores.back(), crl, *issuer, file);
        }
        // Runs only after no store has given an issuer: a certificate of the same name in an early
        // store must not condemn a CRL that a later store can vouch for.
        for (const Store& store : stores) {
            if (refuseForged(store, crl, file))
                return Outcome::CrlRefused;
        }
        VXString issuerName;
        crl->getText(issuerName, VX_CERT_DISPLAY_NAME);
        printFormat(L"CRL: Issuing certificate %1!s! in %2!t! not found. CRL was not added!\n\n",
                    issuerName.isEmpty() ? L"<unknown>" : issuerName.str(), file);
        return Outcome::Failed;
    }

    /// A CRL that names an issuer of the store, but whose signature that issuer's key does not verify, is a forgery
    /// or damaged. Says so, and returns true, when the store holds such an issuer.
    static bool refuseForged(const Store& store, const VXCRL* crl, const char* file)
    {
        VXString issuerName;
        crl->getText(issuerName, VX_CERT_ISSUER);
        // Compares names only and verifies nothing itself, so it may be called only after
        // getIssuerCRL has found no issuer in this store.
        for (const VXCertificatePtr& certificate : store.certificates->getCertificates()) {
            if (certificate->text(VX_CERT_SUBJECT) != issuerName)
                continue;
            printFormat(L"The signature of the CRL from %1!t! does not verify with the key of %2!s! in %3!t!. CRL was "
                        L"not added!\n\n",
                        file, certificate->text(), store.name);
            return true;
        }
        return false;
    }

    static Outcome addTo(const Store& store, VXCRL* crl, const VXCertificate& issuer, const char* file)
    {
        const VXString issuerName = issuer.text();
        if (issuerName.isEmpty()) {
            printFormat(L"Failed to read issuer certificate name from %1!t!. CRL was not added!\n\n", file);
            return Outcome::Failed;
        }
        printFormat(L"Adding CRL: %1!s! to %2!s!\n   using crlFile: %3!t!\n", issuerName, store.place(), file);

        VXUINT32 added = 0;
        const bool held = store.update().addCRL(crl, &added).isValid();
        // A CRL that is held but not added was there already; that is reported, yet does not count
        // as a failure.
        if (!held || !added)
            printFormat(held ? L"CRL already exists in store: %1!t!\n" : L"Failed to add CRL to store: %1!t!\n",
                        store.name);
        printLine();
        if (!held)
            return Outcome::Failed;
        return added ? Outcome::Stored : Outcome::CrlPresent;
    }

    VXSession* const m_session;
    // A reference, so the options must outlive the Adder.
    const Options& m_options;
    std::optional<Store> m_namedStore;
    /// Only the first certificate gets it.
    const char* m_friendlyName;
};

// Goes through the folder without descending into subfolders. Succeeds only if some file stored
// something and no file failed, so a folder whose contents are all present already gives false.
bool addFolder(Adder& adder, const char* folder)
{
    bool anyStored = false;
    bool anyFailed = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // An entry whose type cannot be determined counts as no directory and is tried as a file,
        // which then reports its own trouble.
        if (std::error_code unreadable; entry.is_directory(unreadable))
            continue;
        const Outcome outcome = adder.addCertFile(entry.path().c_str(), true);
        anyStored |= outcome == Outcome::Stored;
        anyFailed |= outcome <= Outcome::CrlRefused;
    }
    return anyStored && !anyFailed;
}

} // namespace

bool addCerts(VXSession* session, const Options& options)
{
    const char* source = options.certFile;
    if (!source)
        usage(kMissingArgument);
    Adder adder(session, options);

    if (!isStandardStream(source) && std::filesystem::is_directory(source)) {
        if (options.all)
            return addFolder(adder, source);
        printFormat(L"Cannot add directory: %1!t!\nUse -all to add certificates and CRLs from a directory!\n", source);
        return false;
    }

    const Outcome outcome = adder.addCertFile(source, false);
    // Every other outcome has had its own message.
    if (outcome == Outcome::Unread)
        printFormat(L"Failed to read any certificates or CRLs from %1!t!\n\n", source);
    // A certificate or CRL that was present already therefore makes the command return false.
    return outcome == Outcome::Stored;
}

} // namespace certtool
