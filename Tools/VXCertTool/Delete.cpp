/*
 * Deletes one stored certificate together with its CRLs, or with -crl only the CRLs. The target is
 * looked up first, then its CRLs are removed, and the certificate goes last.
 */
#include "VXCertTool/Commands.h"
#include "VXCertTool/Console.h"
#include "VXCertTool/Store.h"

namespace certtool {

namespace {

void printNoTarget(const Options& options, const Store& store)
{
    // The argument may be a file or a name, and the message has to suit whichever it was.
    const bool byFile = vxAccess(options.certFile);
    if (!options.crl)
        printFormat(L"Failed to delete %1!t! from store: %2!s!\n", byFile ? "certificate" : options.certFile,
                    store.place());
    else if (byFile)
        printFormat(L"Couldn't find certificate in file: %1!t!\n", options.certFile);
    else
        printNotFound(options, store);
}

/// False, not an error, when the database refuses: it may be read-only or locked.
template <class Removal>
bool tryRemoving(Removal removal)
{
    try {
        return removal();
    } catch (const VXException&) {
        return false;
    }
}

bool reportDeletion(bool deleted, const VXString& what, const Store& store)
{
    printFormat(L"%1!t! %2!s! from store: %3!s!\n", deleted ? "Deleted" : "Failed to delete", what, store.place());
    return deleted;
}

} // namespace

bool delCerts(VXSession* session, const Options& options)
{
    if (!options.certFile)
        usage(kMissingArgument);
    const Store store = openStore(session, options.storeOrDefault());
    const VXCertificatePtr target = findStored(store, findCerts(session, options, store).value_or(VXCertificateList()));
    if (!target) {
        printNoTarget(options, store);
        return false;
    }

    // Read before the removal, for the reports that follow it.
    const VXString name = target->text();
    const std::vector<VXCRLPtr> crls = crlsOf(store.certificates, target);
    if (options.crl && crls.empty()) {
        printFormat(L"No CRL for %1!s! is stored in store: %2!s!\n", name, store.place());
        return false;
    }
    bool crlsGone = true;
    // Every CRL is tried even after one has failed, since the result is only accumulated.
    for (const VXCRLPtr& crl : crls)
        crlsGone &=
            reportDeletion(tryRemoving([&] { return store.update().removeCRL(crl); }), L"CRL for " + name, store);
    if (options.crl)
        return crlsGone;
    // If a CRL remains, the certificate is not touched and is reported as not deleted. Without
    // CRLs the flag is still true and the removal goes ahead.
    return reportDeletion(crlsGone && tryRemoving([&] { return store.update().remove(target); }), name, store);
}

} // namespace certtool
