#include "support/ZipTesting.h"

#include "support/StringStream.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXArchiveOptions.h>

std::vector<VXUINT32> TestListener::results(VX_PROGRESS kind) const
{
    std::vector<VXUINT32> found;
    for (const Event& event : events) {
        if (event.kind == kind)
            found.push_back(event.result);
    }
    return found;
}

VXUINT32 TestListener::onProgressBegin(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXCSTR, VXUINT64)
{
    return kind == abortAt ? VX_E_ABORT : VX_S_OK;
}

VXUINT32 TestListener::onProgress(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXCSTR, VXUINT64, VXUINT64)
{
    return VX_S_OK;
}

VXUINT32 TestListener::onProgressEnd(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXCSTR text,
                                     VXUINT32 result)
{
    events.push_back({kind, vxNarrow(text), result});
    return VX_S_OK;
}

VXUINT32 TestListener::onNeedPassword(VXArchiveRootFolder*, const VXStat&, VXUINT32 request, VXUINT32, VXUINT32 retry,
                                      VXBuffer& password, VXCertificateStorePtr* store)
{
    retries.push_back(retry);
    if (store)
        *store = recipients;
    if (passwords.empty())
        return store && recipients ? VX_S_OK : VX_E_CANCEL;
    password.append(passwords.front().c_str());
    if (request & VX_PASSWORD_FOR_DECRYPT)
        passwords.pop_front();
    return VX_S_OK;
}

VXUINT32 TestListener::onNeedDirectory(VXUINT32, VXBOOL, VXCSTR, VXString& folder)
{
    if (folders.empty())
        return VX_E_CANCEL;
    folder = VXString(folders.front());
    folders.pop_front();
    return VX_S_OK;
}

VXUINT32 TestListener::onDisplayError(VX_SPLIT_ERROR error)
{
    volumeErrors.push_back(error);
    return VX_S_OK;
}

void ZipFixture::newContext()
{
    listener = vxMake<TestListener>();
    context = vxCreateArchiveContext(session);
    context->addProgressListener(listener);
    context->setPasswordListener(listener);
    context->setSplitListener(listener);
}

VXExtractArchivePtr ZipFixture::open(const std::string& name, VX_ARCHIVE_TYPE type)
{
    return vxOpenArchiveFile(session, context, folder.widePath(name), type, nullptr);
}

VXExtractArchivePtr ZipFixture::openBytes(const std::string& bytes, VX_ARCHIVE_TYPE type)
{
    return vxOpenArchiveStream(session, context, vxMake<StringStream>(bytes), type, nullptr);
}

VXExtractArchivePtr ZipFixture::openPiped(const std::string& bytes)
{
    const auto options = vxCreateArchiveOptions(VX_ARCHIVE_TYPE_ZIP);
    options->setFlags(VX_ARCHIVE_OPTION_SEQUENTIAL);
    return vxOpenArchiveStream(session, context, vxMake<StringStream>(bytes, 997), VX_ARCHIVE_TYPE_ZIP, options);
}

FileContents ZipFixture::extractAll(VXExtractArchive* archive)
{
    struct Run {
        FileContents files;
        std::vector<VXUINT32>& failures;
    } run{{}, failures};
    const auto callback = [](VXArchiveContext*, VXArchiveItem* item, VX_EXTRACT_PHASE phase, VXStreamPtr& target,
                             VXUINT32 result, void* user) {
        auto& [files, failed] = *static_cast<Run*>(user);
        if (phase == VX_EXTRACT_PHASE_OPEN && !item->hasFlag(VX_ITEM_FLAG_FOLDER))
            target = vxMake<StringStream>();
        if (phase == VX_EXTRACT_PHASE_DONE && result != VX_S_OK)
            failed.push_back(result);
        else if (phase == VX_EXTRACT_PHASE_DONE && target)
            files[vxNarrow(item->getPath())] = static_cast<StringStream&>(*target).data;
        return VX_S_OK;
    };

    failures.clear();
    std::erase_if(listener->events, [](const auto& event) { return event.kind == VX_PROGRESS_CHECKSUM; });
    archive->extractArchive(context, callback, &run, VX_EXTRACT_STREAM_CHECKED);
    for (const VXUINT32 result : listener->results(VX_PROGRESS_CHECKSUM)) {
        if (result != VX_S_OK)
            failures.push_back(result);
    }
    return run.files;
}
