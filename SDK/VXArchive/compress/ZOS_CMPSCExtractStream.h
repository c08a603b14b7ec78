#pragma once

#include "compress/CallbackStatus.h"
#include "compress/CompressStream.h"

/// Expands z/OS CMPSC: a header, the expansion dictionary (as it is, or deflated), then the symbols.
/// A fault in the first two raises VX_E_COMPRESS_INIT from the first `read`.
class ZOS_CMPSCExtractStream final : public CompressStream {
public:
    static CompressStreamPtr create(VXStream* stream);

    ZOS_CMPSCExtractStream() : CompressStream(VX_COMPRESS_METHOD_CMPSC, false) {}

    VXUINT32 read(void* buffer, VXUINT32 size) override;

private:
    void algorithmStart() override { m_workArea.release(); }
    void startExpander();
    VXBuffer readStoredDictionary(VXUINT32 length);
    static VXUINT32 giveInput(LPBYTE buffer, VXUINT32 size, void* context) noexcept;

    VXBuffer m_dictionary;
    /// Empty until the header has been read.
    VXBuffer m_workArea;
    CallbackStatus m_callbackStatus;
};
