#pragma once

#include <Arcavel/VXObject.h>

class VXCertificateStore;
class VXExtractArchive;

/// What the editable archive needs of a ZIP writer beyond `VXCreateArchive`.
///
/// A writer made with `VX_ARCHIVE_FLAG_MULTITHREADED` takes `addItemEx` and `addExistingItem` from several threads at
/// once. A call that returns may have only queued its item, whose options the writer
/// then holds. Such an item either reaches the archive or fails `waitForOutput` and `save`; an item whose call raises
/// leaves no trace.
class VXZipCreateArchive : public VXInterface<VXZipCreateArchive, VX_IID_ZIP_CREATE_ARCHIVE> {
public:
    /// The id of the central-directory record that lists the recipients' certificates.
    static constexpr VXUINT16 RECIPIENTS_RECORD = 0x0019;

    /// @name Carried over from the archive being rewritten, before any item is added
    /// @{
    virtual void setCertificateStore(VXUINT16 recordId, VXCertificateStore* store) = 0;
    virtual void setCentralExtraData(const VXBYTE* data, VXUINT32 size) = 0;
    virtual void setContainsVXAV(VXBOOL contains) = 0;
    /// The good signature of `source`'s directory, which this archive keeps where its directory is, to the byte, the
    /// one that the signature covers; otherwise it is not signed. Does nothing where this archive is signed anew.
    virtual void keepDirectorySignature(VXExtractArchive* source) = 0;
    /// @}

    /// The certificates that are to go into the directory's record of that id; may be empty.
    virtual VXPtr<VXCertificateStore> getCertificateStore(VXUINT16 recordId) const = 0;

    /// Waits until every queued item has been written, or the output has failed, and returns the status that `save`
    /// would raise. More items may be added afterwards. A writer without threads answers `VX_S_OK` at once.
    virtual VXUINT32 waitForOutput() = 0;
    /// Once `waitForOutput` has answered a failure: raises what the output met as `save` would, naming the file that
    /// could not be written where the system's failure does. Does nothing while the output has not failed.
    virtual void raiseOutputFailure() const = 0;
};
