#include "BREVIKC/options/SettingsReport.h"

#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/ZipOptions.h"
#include "BREVIKC/options/report/ReportWords.h"
#include "core/ScopeExit.h"

namespace {

void printContingencyKeys(const ZipOptions& options)
{
    if (options.contingencyKeyCount == 0 || !(options.policy->getContingencyKeyFlags() & VX_CONTINGENCY_LIST_KEYS))
        return;
    printLine(L"Contingency Keys");
    for (const VXCertificate* key : options.getContingencyKeyStore()->getCertificates()) {
        printLine(L"        Subject: " + key->text(VX_CERT_SUBJECT_NAME));
        printLine(L"        Issuer: " + key->text(VX_CERT_ISSUER_NAME));
        printLine(L"        Serial Number: " + key->text(VX_CERT_SERIAL_TEXT));
        printLine(L"        SHA1 Thumbprint: " + key->text(VX_CERT_THUMBPRINT_TEXT));
        printNewLine();
    }
}

} // namespace

void printSettingsReport(ZipOptions& options)
{
    if (!options.printSettings)
        return;
    const ScopeExit restoreMask([&options, mask = options.displayMask] { options.displayMask = mask; });
    options.setDisplayMask(DISPLAY_OUTPUT, 0);

    printShortSettings(options);
    printNewLine();
    printLongSettings(options);
    printNewLine();
    printSfxSettings(options);
    printNewLine();
    printContingencyKeys(options);
    printLine(L"Compression Options");
    printFilterSettings(options, true);
    printNewLine();
    printLine(L"Extraction Options");
    printFilterSettings(options, false);
}
