// ZipProgress: loading and saving the directory, and the steps that follow a save.

#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/console/progress/ZipProgress.h"
#include "BREVIKC/options/SettingValues.h"
#include "core/ShownText.h"

#include <utility>

namespace {

/// A directory with no more entries than this is done with too soon for a counter.
constexpr VXUINT64 kSmallDirectory = 1000;

constexpr VXCSTR kSignatureGoneText = L"\nCentral Directory is no longer signed: the signature by %1!s! is gone with "
                                      L"the update (-sign signs it again)\n\n";

} // namespace

void ZipProgress::onDirLoadBegin(VXUINT64 total)
{
    m_signerRule.reset();
    beginDirectory(L"Loading Archive : ", total);
    m_directoryLoading = true;
}

void ZipProgress::onDirLoadEnd(const Event& event, VXUINT32 result)
{
    endDirectory(result);
    m_security.report(event.item, false);
}

void ZipProgress::onDirSaveEnd(VXUINT32 result)
{
    endDirectory(result);
    // A directory that is signed anew has said so, which forgets the old signer. One that is still remembered was
    // written without a signature: the old one covered another directory, and went.
    if (!m_centralSigner.isEmpty() && isDisplayed(DISPLAY_DETAIL))
        printFormat(kSignatureGoneText, std::exchange(m_centralSigner, VXString()));
    m_security.report(nullptr, true);
}

void ZipProgress::beginDirectory(VXCSTR label, VXUINT64 total)
{
    m_directoryLoading = false;
    m_directoryPercent = isDisplayed(DISPLAY_PROGRESS) && (total == 0 || total > kSmallDirectory);
    if (!m_directoryPercent)
        return;
    print(label);
    m_field.begin(RunningField::Mode::percent);
}

void ZipProgress::endDirectory(VXUINT32 result)
{
    m_directoryLoading = false;
    if (std::exchange(m_directoryPercent, false)) {
        RunningField::complete();
        printNewLine();
    }
    if (result == VX_E_ZIP_UNSUPPORTED_METHOD)
        reportWarning(WARN_UNKNOWN_METHOD, archiveName());
}

void ZipProgress::announce(VXCSTR pattern, VXUINT64 fileCount)
{
    if (isDisplayed(DISPLAY_DETAIL))
        printFormat(pattern, fileCount);
}

void ZipProgress::beginStep(VXCSTR pattern, VXCSTR name)
{
    if (isDisplayed(DISPLAY_DETAIL))
        printFormat(pattern, vxShownText(vxView(name)));
    m_field.begin(RunningField::Mode::percent);
}

void ZipProgress::endStep() const
{
    m_field.end();
    printNewLine();
}

void ZipProgress::reportWipeResult(VXCSTR name, VXUINT32 result)
{
    switch (result) {
    case VX_S_OK:
        return;
    case VX_E_FILE_WIPE_NOT_INSTALLED:
        return reportWarning(WARN_SHRED_SERVICE_MISSING, name);
    case VX_E_FILE_WIPE_UNAVAILABLE:
        return reportWarning(WARN_SHRED_SERVICE_STOPPED, name);
    case VX_E_FILE_WIPE_LINKED:
        return reportWarning(WARN_CANNOT_SHRED,
                             VXString(name) +
                                 L" (it has other names, which keep its data; only this name was removed)");
    case VX_E_FILE_WIPE_SERVICE:
        reportWarning(WARN_SHRED_SERVICE_FAILED, name);
        [[fallthrough]];
    default:
        return reportWarning(WARN_CANNOT_SHRED, name);
    }
}
