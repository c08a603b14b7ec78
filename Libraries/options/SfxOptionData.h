/*
 * Holds the self-extractor settings as plain members behind virtual getters and setters. The
 * setters go through `change`, which also marks the set dirty, while `loadXML` and `saveXML` move
 * all the settings at once through the table in `Layout`. The type given at construction selects
 * the defaults that `reset` restores.
 */
#pragma once

#include <Arcavel/VXOptionData.h>
#include <Arcavel/VXSfxOptions.h>

class VXXMLElement;

/// The settings with which self-extracting archives are made: the element "sfx_option".
class SfxOptionData final : public VXInterface<SfxOptionData, VX_IID_SFX_OPTION_DATA_IMPL, VXSfxOptionData> {
public:
    explicit SfxOptionData(VX_OPTION_TYPE type);

    void loadXML(const VXXMLElement& element);
    void saveXML(VXXMLElement& element) const;

    VXUINT16 getFlags() const override { return m_flags; }
    void setFlags(VXUINT16 flags) override { change(m_flags, flags); }
    // This and the other text getters hand out the member's own text, so the pointer must not be
    // kept across a setter, `reset` or `loadXML`.
    VXCSTR getDestination() const override { return m_destination; }
    void setDestination(VXCSTR folder) override { change(m_destination, folder); }
    VXCSTR getProgramGroups() const override { return m_programGroups; }
    void setProgramGroups(VXCSTR groups) override { change(m_programGroups, groups); }
    VXCSTR getRegisterExtensions() const override { return m_registerExtensions; }
    void setRegisterExtensions(VXCSTR extensions) override { change(m_registerExtensions, extensions); }
    VXCSTR getTitle() const override { return m_title; }
    void setTitle(VXCSTR title) override { change(m_title, title); }
    VXCSTR getRunAfter() const override { return m_runAfter; }
    void setRunAfter(VXCSTR program) override { change(m_runAfter, program); }
    VXCSTR getUIType() const override { return m_uiType; }
    void setUIType(VXCSTR type) override { change(m_uiType, type); }
    VXUINT32 getEngineID() const override { return m_engineID; }
    void setEngineID(VXUINT32 id) override { change(m_engineID, id); }
    VXUINT32 getDefaultEngineID() const override;

    void reset() override;
    VXBOOL isDirty() const override { return m_dirty; }
    void setDirty(bool dirty) override { m_dirty = dirty; }

    // The calls that take a stream and those for display names do nothing here: they report
    // failure, zero or null, and `save` writes nothing.
    VXBOOL load(VXStream*) override { return false; }
    void save(VXStream*) override {}
    VXUINT32 getPlatform(VXStream*, VXUINT32) override { return 0; }
    VXCSTR getProgramGroupName() override { return nullptr; }
    VXCSTR getProgramGroupItems() override { return nullptr; }
    VXCSTR getRegisterExtensionsDisplay() override { return nullptr; }
    VXUINT32 getSize() const override { return 0; }

private:
    // Only declared here, so that users of this header do not need the field table.
    struct Layout;

    // Marks the set dirty even when the new value equals the old one. The explicit `T(value)` lets
    // one template serve both numbers and strings made from a character pointer.
    template <class T>
    void change(T& field, auto value)
    {
        field = T(value);
        m_dirty = true;
    }

    // Fixed for the object's life, so `reset` can rely on it.
    const VX_OPTION_TYPE m_type;
    bool m_dirty = false;
    // The zero is brief: the constructor calls `reset`, which puts in the default engine for the
    // type.
    VXUINT32 m_engineID = 0;
    VXUINT16 m_flags = 0;
    VXString m_uiType;
    VXString m_destination;
    VXString m_programGroups;
    VXString m_registerExtensions;
    VXString m_title;
    VXString m_runAfter;
};
