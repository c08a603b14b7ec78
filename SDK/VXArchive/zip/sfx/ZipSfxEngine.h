#pragma once

#include "zip/sfx/ZipSfxKeyFile.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXExtractArchive.h>
#include <Arcavel/VXZipSfx.h>

/// Turns a stub into the form in which the library stores it, and back.
void vxScrambleSfxStub(VXMutableBytes stub);

/// An item of the stub library. Its comment describes it: "description|hexadecimal id|version|flags|".
/// It keeps the library's archive open, and also answers for the item.
class ZipSfxEngine final : public VXZipSfxEngine {
public:
    /// `context` supplies the library's passwords, which `keys` answers.
    ZipSfxEngine(VXArchiveContext& context, VXExtractArchive& archive, VXArchiveItem& item, ZipSfxKeyFile& keys);

    void* getInterface(VXUINT32 id) override;
    VXUINT64 getSize() override { return m_item.getSize(); }
    /// Raises `VX_E_ARCHIVE_CHECKSUM`, before it writes anything, for a stub that is damaged.
    void save(VXStream* stream) override;

    VXUINT32 getID() const override { return m_id; }
    VXUINT32 getVersion() const override { return m_version; }
    VXUINT32 getFlags() const override { return m_flags; }
    VXCSTR getName() const override { return m_item.getName(); }
    VXCSTR getDescription() const override { return m_description.c_str(); }
    VXUINT32 getPlatform() const override;

private:
    void parseComment();
    void completeShortID();
    VXBuffer loadStub() const;
    VXBuffer readStub() const;

    const VXPtr<VXArchiveContext> m_context;
    const VXExtractArchivePtr m_archive;
    VXArchiveItem& m_item;
    const VXPtr<ZipSfxKeyFile> m_keys;
    VXUINT32 m_id = 0;
    VXUINT32 m_version = 0;
    VXUINT32 m_flags = 0;
    VXString m_description;
};
