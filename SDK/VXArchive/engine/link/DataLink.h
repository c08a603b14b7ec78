#pragma once

// What the four kinds of data link share.

#include <Arcavel/VXCreateArchive.h>
#include <Arcavel/VXDataLink.h>
#include <Arcavel/VXPersistMemory.h>

#include <vector>

class CreateArchive;

/// A link to new data, whose item can be written in a given state.
class DataLinkEx : public VXInterface<DataLinkEx, VX_IID_DATA_LINK_EX, VXDataLink> {
public:
    /// `processLink`, with the item's `VX_ITEM_FLAG_STATE_MASK` bits and its `VX_ITEM_FLAG_DELETE_SOURCE`.
    virtual VXUINT32 processLinkEx(VXArchiveContext* context, CreateArchive* writer, VXStat& stat,
                                   VXArchiveFolder* folder, VXItemOptions* options, VXUINT32 state,
                                   VXArchiveItem** item) = 0;

    /// Writes a new item.
    VXUINT32 processLink(VXArchiveContext* context, VXCreateArchive* writer, VXStat& stat, VXArchiveFolder* folder,
                         VXItemOptions* options, VXArchiveItem** item) override;
};

/// Runs `write`, which sets the item that it is handed and returns a status, under the rules of `processLink`.
template <class Write>
VXUINT32 vxGuardLinkWrite(VXArchiveItem** item, Write write)
{
    VXArchiveItem* unwanted = nullptr;
    VXArchiveItem*& written = item ? *item : unwanted;
    written = nullptr;
    try {
        return write(written);
    } catch (const VXException& failure) {
        if (vxIsCriticalCreateError(failure.getStatus()))
            throw;
        return failure.getStatus();
    }
}

/// A link that consists of names, and so can be saved: as its type and each name in counted UTF-16.
class PersistentDataLink : public VXPersistentObject {
public:
    VXUINT32 sizeMax(VXUINT32 flags) const override;
    VXUINT32 load(const void* data, VXUINT32 size, VXUINT32 flags) override;
    VXUINT32 save(void* data, VXUINT32 size, VXUINT32 flags) const override;

protected:
    explicit PersistentDataLink(VX_DATA_LINK_TYPE type) : m_type(type) {}

    /// How many names the link has, and each of them, in the order in which they are saved.
    virtual size_t nameCount() const = 0;
    virtual VXString nameAt(size_t index) const = 0;
    virtual void setNameAt(size_t index, VXString name) = 0;

private:
    VXBuffer encode() const;

    VX_DATA_LINK_TYPE m_type;
};
