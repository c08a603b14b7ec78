/*
 * Gives each program's option set its common behaviour by forwarding to two members. Filters and
 * compression profiles live in `m_common` alone, while loading and saving go through `m_document`,
 * which is built on this object as its sections. An interface request is tried on the applied
 * policy, this set or the common set, depending on its id. The dirty state is spread over this set
 * and `m_common`, so both must be cleared to make the whole clean.
 */
#pragma once

#include "options/CommonOptionData.h"
#include "options/OptionsDocument.h"

#include <Arcavel/VXPolicyData.h>

/// What the option sets of all programs do alike: each owns a common set, to which it passes what it does not know,
/// keeps the document that it was loaded from, and answers for the policy that was applied to it.
/// `Interface` derives from VXCommonOptionData and VXPersistMemory, and declares the other overrides below.
template <class Interface>
class ProgramOptionSet : public OptionSet<Interface>, public OptionSections {
public:
    // Policy ids are answered by the policy alone and give null when none was applied; they are
    // not passed on to the common set. For other ids this set goes first, so the common set
    // answers only what `Interface` does not know.
    void* getInterface(VXUINT32 id) override
    {
        switch (id) {
        case VX_IID_PROGRAM_OPTION_DATA:
            // The cast picks the right base before the pointer becomes a `void*`, after which it
            // can no longer be adjusted.
            return static_cast<VXCommonOptionData*>(this);
        case VX_IID_POLICY_DATA:
        case VX_IID_POLICY_DATA2:
        case VX_IID_POLICY_DATA3:
        case VX_IID_POLICY_DATA4:
            return m_policy ? m_policy->getInterface(id) : nullptr;
        default:
            void* const own = Interface::getInterface(id);
            return own ? own : m_common->getInterface(id);
        }
    }

    void setPolicyData(VXPolicyData3* policy) { m_policy = policy; }

    // Can stay true after `setDirty(false)`, because the common set may have changes of its own;
    // `markClean` clears both.
    VXBOOL isDirty() override { return this->m_dirty || m_common->isDirty(); }
    /// Changes this set's own mark only.
    void setDirty(bool dirty) override { this->m_dirty = dirty; }

    VXUINT32 load(VXCSTR path, VXUINT32 flags) override { return m_document.loadFile(path, flags); }
    VXUINT32 save(VXCSTR path, VXUINT32 flags) override
    {
        const VXUINT32 result = m_document.saveFile(path, flags);
        // A failed save keeps the marks, so the changes still count as unsaved. Saving to a buffer
        // is const and leaves them too.
        if (result == VX_S_OK)
            markClean();
        return result;
    }
    // Runs the same code as the save to a buffer, with no buffer and size 0, to ask for the size.
    VXUINT32 sizeMax(VXUINT32 flags) const override { return m_document.saveBlob(nullptr, 0, flags); }
    VXUINT32 load(const void* data, VXUINT32 size, VXUINT32 flags) override
    {
        return m_document.loadBlob(data, size, flags);
    }
    VXUINT32 save(void* buffer, VXUINT32 size, VXUINT32 flags) const override
    {
        return m_document.saveBlob(buffer, size, flags);
    }

    void addFilter(VXItemFilter* filter, VXUINT32 type) override { m_common->addFilter(filter, type); }
    VXItemFilterPtr findFilter(VXCSTR name, VXUINT32 type) override { return m_common->findFilter(name, type); }
    VXUINT32 getFilterCount(VXUINT32 type) override { return m_common->getFilterCount(type); }
    VXItemFilterPtr getFilter(VXUINT32 index, VXUINT32 type) override { return m_common->getFilter(index, type); }
    void removeFilter(VXItemFilter* filter, VXUINT32 type) override { m_common->removeFilter(filter, type); }
    void addCompressProfile(VXCompressProfile* profile) override { m_common->addCompressProfile(profile); }
    VXPtr<VXCompressProfile> findCompressProfile(VXCSTR name) override { return m_common->findCompressProfile(name); }
    VXUINT32 getCompressProfileCount() override { return m_common->getCompressProfileCount(); }
    VXPtr<VXCompressProfile> getCompressProfile(VXUINT32 index) override { return m_common->getCompressProfile(index); }
    void removeCompressProfile(VXCompressProfile* profile) override { m_common->removeCompressProfile(profile); }
    VXPtr<VXCompressProfile> getDefaultCompressProfile() override { return m_common->getDefaultCompressProfile(); }
    void setDefaultCompressProfile(VXCompressProfile* profile) override
    {
        m_common->setDefaultCompressProfile(profile);
    }
    VXBOOL isCreateOptionEnabled(VXUINT32 option) override { return m_common->isCreateOptionEnabled(option); }
    void verifyCertificates() override { m_common->verifyCertificates(); }

protected:
    // Members are built in the order of their declaration, so `m_common` exists before
    // `m_document` is given this object, whose `fallback` returns it.
    ProgramOptionSet(VX_OPTION_TYPE type, VXSession* session, const OptionsDocument::Dialect& dialect)
        : m_common(CommonOptionData::create(type, session, nullptr)), m_document(*this, dialect)
    {}

    VXOptionData* fallback() const override { return m_common; }

    void markClean()
    {
        this->m_dirty = false;
        m_common->setDirty(false);
    }

    const VXPtr<CommonOptionData> m_common;
    // Empty until `setPolicyData` is called.
    VXPtr<VXPolicyData3> m_policy;

private:
    OptionsDocument m_document;
};
