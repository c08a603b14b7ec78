#pragma once

#include <Arcavel/VXGUIOptionData.h>
#include <Arcavel/VXString.h>

class VXXMLElement;

/// The mail-attachment settings of the graphical program: the element "mail_attach".
class MailAttachData final : public VXInterface<MailAttachData, VX_IID_MAIL_ATTACH_DATA_IMPL, VXMailAttachData2> {
public:
    static constexpr const char* kElementName = "mail_attach";
    static constexpr VXUINT32 kResetFlags = 0xE08DF;
    /// What a single bit counts as default against; it differs from the reset value in 0x10 and 0x80.
    static constexpr VXUINT32 kDefaultPattern = 0xE084F;
    static constexpr VXCHAR kDefaultSkipPattern[] = L"*.zip;*.gif;*.jpeg;*.jpg;*.png";
    static constexpr VXCHAR kDefaultName[] = L"Corvane Attachments";
    static constexpr VXCHAR kDefaultExtension[] = L"zip";

    static VXPtr<MailAttachData> create();
    MailAttachData() { reset(); }

    VXUINT32 getFlags() const override { return m_flags; }
    void setFlags(VXUINT32 set, VXUINT32 clear) override { setFlags(set | (m_flags & ~clear)); }
    void setFlags(VXUINT32 flags) override;
    VXUINT64 getMinSize() const override { return m_minSize; }
    void setMinSize(VXUINT64 size) override;
    VXCSTR getSkipPattern() const override { return m_skip; }
    void setSkipPattern(VXCSTR patterns) override { setFilter(VX_MAIL_SKIP_PATTERNS, patterns); }
    VXCSTR getCompressPattern() const override { return m_compress; }
    void setCompressPattern(VXCSTR patterns) override { setFilter(VX_MAIL_COMPRESS_PATTERNS, patterns); }
    VXCSTR getFilter(VXUINT32 kind) const override;
    void setFilter(VXUINT32 kind, VXCSTR patterns) override;
    void reset() override;
    VXBOOL isDirty() const override { return m_dirty; }
    void setDirty(VXBOOL dirty) override { m_dirty = dirty; }

    bool isFlagSet(VXUINT32 mask) const { return (m_flags & mask) != 0; }
    /// Whether the flags agree with the default pattern in every bit of `mask`.
    bool isFlagDefault(VXUINT32 mask) const { return ((m_flags ^ kDefaultPattern) & mask) == 0; }
    void setFlag(VXUINT32 mask, bool on) { on ? setFlags(mask, 0) : setFlags(0, mask); }
    void setFlagDefault(VXUINT32 mask) { setFlag(mask, (mask & kDefaultPattern) != 0); }

    const VXString& name() const { return m_name; }
    void setName(VXCSTR name);
    const VXString& extension() const { return m_extension; }
    void setExtension(VXCSTR extension);

    void loadXML(const VXXMLElement& element);
    void saveXML(VXXMLElement& element);

private:
    struct Layout;
    VXString* list(VXUINT32 kind);

    VXString m_name;
    VXString m_extension;
    VXBOOL m_dirty = false;
    VXUINT32 m_flags = 0;
    VXUINT64 m_minSize = 0;
    VXString m_skip;
    VXString m_compress;
    VXString m_skipDomains;
    VXString m_compressDomains;
};
