/*
 * Prints what the program is and what it can use. The four listings go through beginListing, which
 * either prints the heading or tells them to stop, and then they print one entry after another
 * from the session, the store or the list of engines. The processor count, the notice and the
 * version do not ask whether details are displayed. printVersion also has a lasting effect, as it
 * can set g_exitCode.
 */
#include "BREVIKC/commands/Information.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/Version.h"
#include "BREVIKC/certs/CertificateListing.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/SfxLibrary.h"
#include "BREVIKC/options/ZipOptions.h"
#include "engine/WorkerThread.h"

#include <Arcavel/VXCryptoAlg.h>

namespace {

// A raw string, so line breaks and quotation marks appear as typed here; any change to the layout
// shows in the output.
constexpr VXCHAR kOpenSSLNotice[] = LR"(This program uses OpenSSL.
Copyright (c) 1998-2024 The OpenSSL Project Authors.
Copyright (c) 1995-1998 Eric A. Young, Tim J. Hudson. All rights reserved.

Licensed under the Apache License, Version 2.0 (the "License");
you may not use this file except in compliance with the License.
You may obtain a copy of the License at

    https://www.apache.org/licenses/LICENSE-2.0

Unless required by applicable law or agreed to in writing, software
distributed under the License is distributed on an "AS IS" BASIS,
WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.
See the License for the specific language governing permissions and
limitations under the License.
)";

/// False, with nothing printed, when listings are not shown.
bool beginListing(VXCSTR heading)
{
    // Callers must return on false, which also spares them the work of enumerating.
    if (!isDisplayed(DISPLAY_DETAIL))
        return false;
    printLine(heading);
    printNewLine();
    return true;
}

} // namespace

void listCertificates(ZipOptions& options)
{
    // Runs before the display check, so the options are set up even when no listing follows; the
    // store is opened only for a listing.
    options.optionData->initOptions(nullptr, nullptr, 0);
    if (beginListing(L"Certificates available on this system are:"))
        listCert(vxCreateCertificateStore(options.session, options.listCertificateFlags));
}

void listCiphers(const ZipOptions& options)
{
    if (!beginListing(L"Available encryption algorithms:"))
        return;
    // An OpenPGP archive has its own filter; other types list the whole cipher class. The iterator
    // ends with a null pointer.
    const auto ciphers =
        options.session->getCryptoAlgIterator(options.isPGP() ? VX_ALG_FILTER_OPENPGP_CIPHERS : VX_ALG_CLASS_CIPHER);
    while (const VXCryptoAlgPtr cipher = ciphers->next()) {
        const std::wstring_view name = cipher->name();
        // The first column is the name up to its first space. Without a space, find gives npos and
        // substr takes the whole name. A cipher that lacks the default flag is marked as OpenPGP.
        printFormat(L"\t%1!4s!,%2!lu!\t%3!s! %4!s!\n", VXString(name.substr(0, name.find(L' '))), cipher->length(),
                    cipher->name(), cipher->flags() & VX_ALG_FLAG_DEFAULT ? L"" : L"(OpenPGP)");
    }
}

void listHashes(const ZipOptions& options)
{
    // Having one of these flags is enough for a hash to be offered.
    constexpr VXUINT32 kOffered = VX_ALG_FLAG_CLASSIC | VX_ALG_FLAG_AES | VX_ALG_FLAG_SHA2;
    if (!beginListing(L"Available hash algorithms:"))
        return;
    const auto hashes = options.session->getCryptoAlgIterator(VX_ALG_CLASS_HASH);
    while (const VXCryptoAlgPtr hash = hashes->next()) {
        // In FIPS mode a hash must also be approved for signing. Hyphens are removed for display,
        // so "SHA-256" is shown as "SHA256".
        if ((hash->flags() & kOffered) && (!options.fipsFlag || (hash->flags() & VX_ALG_FLAG_FIPS_SIGN)))
            printFormat(L"\t%1!s!\n", VXString(hash->name()).findAndReplace(L"-", L""));
    }
}

void listSfx(const ZipOptions& options)
{
    if (!beginListing(L"The SFX sub-option choices are:"))
        return;
    // Names are left-aligned and padded to 14 columns to line up the descriptions.
    for (const VXPtr<VXZipSfxEngine>& engine : getSfxTypes(options))
        printFormat(L"    %1!-14s! - %2!s!\n", engine->getName(), engine->getDescription());
}

void printCPUInfo()
{
    printFormat(L"Number of CPUS: %1!lu!", vxGetCPUCount());
    printNewLine();
}

void printOpenSSLCopyright()
{
    printLine(kOpenSSLNotice);
}

void printVersion(const ZipOptions& options)
{
    // The padding differs between the two lines: for 7, 3 and a last part of 5, this one prints
    // 7.03.05 and the next 7.03.0005.
    printFormat(L"Program File Version (brevikc): %1!u!.%2!02u!.%3!02u!\n", kMajorVersion, kMinorVersion, kBuildStep);
    printFormat(L"Product Version: %1!u!.%2!02u!.%3!04u!\n", kMajorVersion, kMinorVersion, kProductBuild);

    // In the order of VersionPart. Only the last three digits of the step fit an exit status.
    constexpr int kStatuses[] = {kMajorVersion, kMinorVersion, kBuildStep % 1000, kProductBuild};
    // versionPart serves as the index, so the table and VersionPart must keep the same order. A
    // value past the end leaves the exit status as it was.
    if (options.versionPart < std::size(kStatuses))
        g_exitCode = kStatuses[options.versionPart];
}
