#pragma once

#include <Arcavel/VXZipSfx.h>

#include <array>

class ByteReader;

/// The options block of a self-extractor: a head and a record for each text, scrambled by their place in the file.
/// It begins at a multiple of `kAlignment` from the start of the file. Not thread-safe.
class ZipSfxOptions final : public VXInterface<ZipSfxOptions, VX_IID_ZIP_SFX_OPTIONS_IMPL, VXZipSfxOptions> {
public:
    static constexpr VXUINT32 kAlignment = 12;

    /// Searches from the stream's position, in steps of `kAlignment`. False leaves the block cleared.
    VXBOOL load(VXStream* stream) override;
    /// Pads the stream to the next aligned position first.
    void save(VXStream* stream) override;
    VXUINT32 getSize() const override { return encode().size(); }
    VXUINT32 getPlatform(VXStream* stream, VXUINT32 hint) override;
    /// Removes what the stub of `engine` cannot do.
    void validate(const VXZipSfxEngine* engine);

    VXUINT16 getFlags() const override { return m_flags; }
    void setFlags(VXUINT16 flags) override { m_flags = flags; }
    VXCSTR getDestination() const override { return m_texts[kDestination]; }
    void setDestination(VXCSTR folder) override { m_texts[kDestination] = folder; }
    VXCSTR getProgramGroups() const override { return m_texts[kProgramGroups]; }
    void setProgramGroups(VXCSTR groups) override { m_texts[kProgramGroups] = groups; }
    VXCSTR getRegisterExtensions() const override { return m_texts[kExtensions]; }
    void setRegisterExtensions(VXCSTR extensions) override { m_texts[kExtensions] = extensions; }
    VXCSTR getTitle() const override { return m_texts[kTitle]; }
    void setTitle(VXCSTR title) override { m_texts[kTitle] = title; }
    VXCSTR getRunAfter() const override { return m_texts[kRunAfter]; }
    void setRunAfter(VXCSTR program) override { m_texts[kRunAfter] = program; }
    VXCSTR getUIType() const override { return m_texts[kUIType]; }
    void setUIType(VXCSTR type) override { m_texts[kUIType] = type; }

    VXCSTR getProgramGroupName() override;
    /// An entry that is not a pair in parentheses is left out.
    VXCSTR getProgramGroupItems() override;
    VXCSTR getRegisterExtensionsDisplay() override;

private:
    enum RecordType : VXUINT16 {
        kEnd,
        kDestination,
        kRunAfter,
        kProgramGroups,
        kExtensions,
        kTitle,
        kUIType,
        kTypeCount,
    };

    /// What the records that were read gave as their lengths, by type; 0 for those that were not there.
    using RecordLengths = std::array<VXUINT32, kTypeCount>;

    void clear();
    VXUINT32 codePage() const;
    VXBuffer encode() const;
    bool parse(VXBytes body, bool isTemplate);
    bool parseRecords(ByteReader& body, bool isTemplate, RecordLengths& lengths);
    bool test(const RecordLengths& lengths, bool isTemplate) const;

    VXUINT16 m_flags = VX_SFX_FLAG_UTF8;
    std::array<VXString, kTypeCount> m_texts;
    VXString m_groupName;
    VXString m_groupItems;
    VXString m_extensionList;
};
