// Hands the input to the parser of each security record of a ZIP archive, and uses what it makes of it.

#include "FuzzFolder.h"
#include "zip/records/CAVMethod.h"
#include "zip/records/ZipEncryptionRecords.h"
#include "zip/security/CryptoMethod.h"
#include "zip/security/ZipEvidenceRecord.h"

#include <Arcavel/VXLocale.h>
#include <Arcavel/VXSession.h>

#include <cstdlib>

namespace {

void signatureRecord(VXSession*, VXBytes input)
{
    // A null method means that the input gave no record, and is passed over. One that was read
    // must keep its signature through save and load, or the run aborts.
    const auto method = CAVMethod::load(input);
    if (method && CAVMethod::load(method->save())->signature != method->signature)
        std::abort();
}

void recipientRecords(VXSession*, VXBytes input)
{
    ZipAesRecipients::find(input).save();
    ZipStrongRecord::load(input).save();
}

void decryptionHeader(VXSession* session, VXBytes input)
{
    // The same three bytes serve as the first argument of load and as the password.
    constexpr VXBYTE kAnything[] = {1, 2, 3};
    const CryptoMethodPtr method = CryptoMethod::create(session);
    method->load(kAnything, input);
    method->openWithPassword(kAnything);
    method->saveCentralRecord();
}

void evidenceRecord(VXSession* session, VXBytes input)
{
    ZipEvidenceRecord::load(session, input)->save();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const VXPtr<VXSession> session = vxStartFuzzing();
    // Each parser has a try of its own, so a VXException from one still lets the later ones see
    // the same input. Other exceptions are not caught and end the run.
    for (const auto parse : {signatureRecord, recipientRecords, decryptionHeader, evidenceRecord}) {
        try {
            parse(session, {data, size});
        } catch (const VXException&) {
        }
    }
    return 0;
}
