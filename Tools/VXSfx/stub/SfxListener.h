#pragma once

#include <Arcavel/VXArchiveContext.h>

/// The self-extractor's dialogue: it lists what is extracted, reports what fails, and asks for passphrases and before
/// overwriting. A question that meets the end of standard input aborts the extraction: nobody is there to answer the
/// next one either.
class SfxListener final : public VXSmartObject<VXProgressListener, VXPasswordListener, VXItemFilterListener> {
public:
    /// Whether anything that should have been extracted is missing or damaged.
    bool hasFailed() const { return m_failed; }
    /// Whether a question met the end of standard input, which stopped the extraction.
    bool hasMetEndOfInput() const { return m_inputEnded; }
    void reportFailure(VXCSTR name, VXUINT32 status);

    VXUINT32 onProgressBegin(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXCSTR, VXUINT64) override;
    VXUINT32 onProgress(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXCSTR, VXUINT64, VXUINT64) override
    {
        return VX_S_OK;
    }
    VXUINT32 onProgressEnd(VXArchiveRootFolder*, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text,
                           VXUINT32 result) override;

    VXUINT32 onNeedPassword(VXArchiveRootFolder*, const VXStat& stat, VXUINT32 request, VXUINT32, VXUINT32 retry,
                            VXBuffer& password, VXPtr<VXCertificateStore>*) override;

    VXUINT32 onFilterItem(VXArchiveRootFolder*, VXCSTR, VXStat& stat, FILTER_ACTION) override;
    VXUINT32 onReplaceItem(VXArchiveRootFolder*, VXCSTR name, const VXStat&, const VXStat&, FILTER_ACTION,
                           VXString&) override;

private:
    void reportItem(VXCSTR name, VXUINT32 result);

    bool m_failed = false;
    bool m_inputEnded = false;
    bool m_overwritesAll = false;
    VXUINT32 m_checkResult = VX_S_OK; ///< Of the item in hand.
};
