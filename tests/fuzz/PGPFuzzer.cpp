// Opens the input as an OpenPGP message, read whole and as from a pipe, from memory and from a file, and tests its one
// item. The passphrase is "pw", which is that of the encrypted samples. Without anyone to ask, as for the encryption
// check, an encrypted message is read undecrypted.

#include "FuzzFolder.h"
#include "engine/ItemRange.h"
#include "streams/MemoryStream.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXLocale.h>
#include <Arcavel/VXSession.h>

namespace {

class Password final : public VXPasswordListener {
public:
    VXUINT32 onNeedPassword(VXArchiveRootFolder*, const VXStat&, VXUINT32, VXUINT32, VXUINT32 retry, VXBuffer& password,
                            VXCertificateStorePtr*) override
    {
        password.append("pw");
        return retry == 0 ? VX_S_OK : VX_E_CANCEL;
    }
};

VXUINT32 testItem(VXArchiveContext*, VXArchiveItem*, VX_EXTRACT_PHASE, VXStreamPtr&, VXUINT32, void*)
{
    return VX_S_OK;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const VXBYTE* data, std::size_t size)
{
    static const VXPtr<VXSession> session = vxStartFuzzing();
    const auto asking = vxCreateArchiveContext(session);
    asking->setPasswordListener(vxMake<Password>());
    const auto undecrypted = vxCreateArchiveContext(session);
    const std::pair<VXArchiveContext*, VXUINT32> readings[] = {
        {asking, 0}, {asking, VX_ARCHIVE_OPTION_SEQUENTIAL}, {undecrypted, 0}};
    // Each reading is made from memory, and from a file as the program reads a message on disk.
    const VXString path = vxFuzzFile({data, size}, "input.pgp");
    for (const auto& [context, flags] : readings) {
        for (const bool fromFile : {false, true}) {
            try {
                const auto options = vxCreateArchiveOptions(VX_ARCHIVE_TYPE_OPENPGP);
                options->setFlags(flags);
                const VXExtractArchivePtr archive =
                    fromFile ? VXExtractArchivePtr(
                                   vxOpenArchiveFile(session, context, path, VX_ARCHIVE_TYPE_OPENPGP, options))
                             : vxOpenArchiveStream(session, context, MemoryStream::createForReading({data, size}),
                                                   VX_ARCHIVE_TYPE_OPENPGP, options);
                if (!archive)
                    continue;
                if (flags) {
                    archive->extractArchive(context, testItem, nullptr, VX_EXTRACT_STREAM_CHECKED);
                    continue;
                }
                for (VXArchiveItem* item : ItemRange::tree(archive))
                    archive->extractToStream(context, item, nullptr, VX_EXTRACT_STREAM_CHECKED);
            } catch (const VXException&) {
                // Damaged messages may be refused.
            }
        }
    }
    return 0;
}
