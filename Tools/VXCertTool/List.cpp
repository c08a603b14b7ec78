/*
 * Prints the contents of a store, its private keys, or the certificates and CRLs of files. Each
 * command gathers its entries first; a Listing then passes certificates and CRLs to the printers,
 * numbers them and keeps the totals. The commands return whether they succeeded, but judge it
 * differently: listCerts accepts an empty store, while listKeys and viewCerts need at least one
 * entry. A file that can be opened but not understood ends the run by an Exit.
 */
#include "VXCertTool/Commands.h"
#include "VXCertTool/Console.h"
#include "VXCertTool/Printers.h"
#include "VXCertTool/Store.h"

#include <Arcavel/VXSession.h>

#include <algorithm>
#include <filesystem>

namespace certtool {

namespace {

void printHeading(const VXString& title)
{
    // One hyphen for each character of the title, so both rules are as wide as it is.
    const std::string rule(title.length(), '-');
    printFormat(L"%1!t!\n%2!s!\n%1!t!\n", rule.c_str(), title);
}

/// Numbers the entries that it prints, and counts them.
class Listing {
public:
    explicit Listing(const Options& options) : m_options(options) {}

    // The number offered is one above the count so far. An entry that fails to print does not
    // advance it, so the next one gets the same number.
    void add(const VXCertificateList& certificates)
    {
        for (const VXCertificatePtr& certificate : certificates)
            count(m_certificates, printCertificate(m_options, *certificate, m_certificates + 1));
    }

    void add(const std::vector<VXCRLPtr>& crls)
    {
        for (const VXCRLPtr& crl : crls)
            count(m_crls, printCRL(m_options, *crl, m_crls + 1));
    }

    void printTotals(bool withCrls) const
    {
        if (withCrls)
            printFormat(L"\n-----------------------------\n%1!5lu! certificates %2!5lu! CRLs\n", m_certificates,
                        m_crls);
        else
            printFormat(L"\n------------------\n%1!5lu! certificates\n", m_certificates);
    }

    // Also true when nothing was added; it turns false at the first entry that did not print, and
    // stays so.
    bool isComplete() const { return m_complete; }
    bool isEmpty() const { return m_certificates + m_crls == 0; }

private:
    void count(unsigned& counter, bool printed)
    {
        counter += printed;
        m_complete &= printed;
    }

    const Options& m_options;
    unsigned m_certificates = 0;
    unsigned m_crls = 0;
    bool m_complete = true;
};

// -ca and -endentity together, or neither of them, let everything through. With -ca alone
// endEntities is false, so just the certificates without the end-entity flag remain.
bool isWanted(const Options& options, const VXCertificate& certificate)
{
    if (options.all || options.authorities == options.endEntities)
        return true;
    return options.endEntities == ((certificate.getFlags() & VXCertificate::FLAG_END_ENTITY) != 0);
}

bool checkReadable(const char* name)
{
    const bool readable = vxAccess(name);
    if (!readable)
        printFormat(L"Cannot open %1!t!\n", name);
    return readable;
}

// Returns false for a file that may not be read, which lets a directory's other files go on, but
// throws when the content cannot be read as certificates, which ends the whole run.
bool viewCertFile(VXSession* session, const Options& options, const char* file)
{
    if (!checkReadable(file))
        return false;
    if (!options.pem)
        printHeading(L"Certificates and CRLs in " + VXString(file));
    bool explained = false;
    const VXCertificateStorePtr content = readCertificateFile(session, file, nullptr, &explained);
    if (!content) {
        // A file that its passphrase keeps shut is not to be blamed: the message has said why.
        if (!explained)
            printFormat(L"Failed to read any certificates or CRLs from %1!t!\n", file);
        throw Exit{kFailed};
    }

    VXCertificateList certificates = content->getCertificates();
    // The filter concerns certificates only; the file's CRLs are listed whatever -ca or -endentity
    // say.
    std::erase_if(certificates, [&](const VXCertificatePtr& certificate) { return !isWanted(options, *certificate); });
    Listing listing(options);
    listing.add(certificates);
    listing.add(crlsOf(content));
    if (!options.pem)
        listing.printTotals(true);
    return !listing.isEmpty();
}

} // namespace

bool listCerts(VXSession* session, const Options& options)
{
    const Store store = openStore(session, options.storeOrDefault());
    printHeading((options.crl ? L"Certificates and CRLs in " : L"Certificates in ") + store.place());

    Listing listing(options);
    // Starts from the whole store and strikes out what was not selected, so the listing shows the
    // store's own entries in the store's order.
    VXCertificateList certificates = store.certificates->getCertificates();
    if (options.certFile) {
        const std::optional<VXCertificateList> selected = findCerts(session, options, store);
        // Without a result there is no "not found" message, just totals of zero and a failure.
        if (!selected) {
            listing.printTotals(options.crl);
            return false;
        }
        std::erase_if(certificates, [&](const VXCertificatePtr& stored) {
            return std::ranges::none_of(*selected, [&](const VXCertificatePtr& one) { return stored->isEqual(one); });
        });
    }

    const bool notFound = options.certFile && certificates.empty();
    if (notFound)
        printNotFound(options, store);
    listing.add(certificates);
    if (options.crl)
        listing.add(crlsOf(store.certificates));
    listing.printTotals(options.crl);
    // An empty store is a success when no certificate was asked for. One that could not be printed
    // makes the command fail, though the rest is listed.
    return listing.isComplete() && !notFound;
}

// Looks only in the store named by kMyStore and pays no heed to the options passed in.
bool listKeys(VXSession* session, const Options&)
{
    const Store store = openStore(session, kMyStore.name);
    printHeading(L"Private keys in " + store.fileName);
    unsigned count = 0;
    for (const VXCertificatePtr& certificate : store.certificates->getCertificates(VX_CERTS_WITH_PRIVATE_KEY)) {
        printFormat(L"\n--- PrivateKey %1!5lu! ---\n", ++count);
        printDataBlob(certificate->blob(VX_CERT_PUBLIC_KEY_HASH));
    }
    printFormat(L"------------------\n%1!5lu! private keys\n", count);
    return count > 0;
}

bool viewCerts(VXSession* session, const Options& options)
{
    if (!options.certFile)
        usage(kMissingArgument);
    if (!checkReadable(options.certFile))
        return false;
    if (!std::filesystem::is_directory(options.certFile))
        return viewCertFile(session, options, options.certFile);

    bool anyShown = false;
    // Goes through one level of the directory. `|=` evaluates its right side each time, so files
    // after the first success are still shown; one file with an entry is enough for success.
    for (const auto& entry : std::filesystem::directory_iterator(options.certFile))
        anyShown |= viewCertFile(session, options, entry.path().c_str());
    return anyShown;
}

} // namespace certtool
