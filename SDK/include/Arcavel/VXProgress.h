#pragma once

#include <Arcavel/VXObject.h>

class VXArchiveItem;
class VXArchiveRootFolder;

/// How the result of `VX_PROGRESS_MODE_NOT_KEPT` holds its two sets of permissions: those asked for above the shift,
/// those that the file has below it.
inline constexpr VXUINT32 VX_MODE_NOT_KEPT_ASKED_SHIFT = 16;
inline constexpr VXUINT32 VX_MODE_NOT_KEPT_HAS_MASK = 0xFFFF;

/// What a progress notification is about. A kind described as a result has no duration:
/// it is sent with `notifyProgressResult`, and the outcome is the result code.
enum VX_PROGRESS : VXUINT32 {
    VX_PROGRESS_READ = 1,     ///< A pass over data that only hashes, decodes or copies it.
    VX_PROGRESS_COMPRESS = 2, ///< Item data read into a compressor.
    VX_PROGRESS_WRITE = 3,    ///< Finished data written to the archive or the output.
    VX_PROGRESS_ENCRYPT = 4,
    VX_PROGRESS_EXTRACT = 5,  ///< The data of one item being extracted.
    VX_PROGRESS_STORE = 6,    ///< Item data written without compression.
    VX_PROGRESS_WIPE = 7,     ///< One file being overwritten.
    VX_PROGRESS_ADD_FILE = 8, ///< A file or folder on disk being handed to a writer.
    VX_PROGRESS_ADD_ITEM = 9, ///< Brackets each item that a writer writes.
    VX_PROGRESS_DIR_LOAD = 10,
    VX_PROGRESS_DIR_SAVE = 11,
    VX_PROGRESS_EXTRACT_ARCHIVE = 12,
    VX_PROGRESS_EXTRACT_FILE = 13, ///< One item being extracted to the file system.
    VX_PROGRESS_SAVE_ARCHIVE = 14,
    VX_PROGRESS_SAVE_ITEM = 15,         ///< One item of a single-threaded save.
    VX_PROGRESS_DELETE_SOURCE = 16,     ///< Removing the files of a move; the total is their number.
    VX_PROGRESS_CLEAR_ARCHIVE_BIT = 17, ///< The total is the number of files.
    VX_PROGRESS_CHECKSUM = 18,          ///< Result of an item's checksum or authentication code.
    VX_PROGRESS_AUTHENTICITY = 19,      ///< Result of an authenticity record.
    VX_PROGRESS_SIGNATURE_CHECK = 20,   ///< The text is the signer; no item means the central directory.
    VX_PROGRESS_SIGNATURE_VALIDITY = 21,
    VX_PROGRESS_SIGNER_STATUS = 22, ///< The result holds the certificate's status flags.
    VX_PROGRESS_VERSION_CHECK = 23, ///< The result is the version needed, times ten.
    VX_PROGRESS_WIPE_FOLDER = 24,
    VX_PROGRESS_FORMAT_DISK = 25,
    VX_PROGRESS_SAVE_ITEM_LINK = 26,    ///< Result of reading a saved item through its data link.
    VX_PROGRESS_COPY_ITEM = 27,         ///< An existing item copied as it is stored.
    VX_PROGRESS_INVALID_ITEM_NAME = 28, ///< Result: the item was filed under another name, or with an error, left out.
    VX_PROGRESS_SIGN_ARCHIVE = 29,      ///< Result of signing the central directory; the text is the signer.
    VX_PROGRESS_SIGN_ITEM = 30,
    VX_PROGRESS_DELETE_SOURCE_FILE = 31, ///< Result: a file of a move could not be removed.
    VX_PROGRESS_ENCRYPT_SETUP = 33,      ///< Result of setting up strong encryption.
    VX_PROGRESS_RESOLVE_LINK = 39,
    VX_PROGRESS_FILE_SEARCH = 40, ///< Brackets each folder that a search walks.
    VX_PROGRESS_EXTRACT_ITEM_SET = 42,
    VX_PROGRESS_ADD_OPEN_FILE = 43,     ///< Adding a file that is open elsewhere.
    VX_PROGRESS_TIMESTAMP_REQUEST = 44, ///< The text is the authority.
    VX_PROGRESS_EVIDENCE_RECORD = 45,
    VX_PROGRESS_TIMESTAMP_CHECK = 46,         ///< The text is the authority.
    VX_PROGRESS_TIMESTAMP_SIGNATURE = 47,     ///< The text is the time, "year-month-day hour:minute:second".
    VX_PROGRESS_TIMESTAMP_SIGNER_STATUS = 48, ///< The result holds the certificate's status flags.
    VX_PROGRESS_TIMESTAMP_ARCHIVE = 49,
    VX_PROGRESS_DECRYPT_HASH = 50, ///< Result of the hash inside strongly encrypted data.
    VX_PROGRESS_OBJECT_READ = 51,  ///< `setObject` while reading.
    VX_PROGRESS_OBJECT_WRITE = 52, ///< `setObject` while writing.
    /// Result: the item's source ended short of the size that had gone out already, and the rest is zeros.
    VX_PROGRESS_SOURCE_SHRANK = 53,
    /// Result: a part of the archive lies elsewhere than its records say, and was found there or taken from where it
    /// must be; the text says what. The item, when there is one, is the entry that names the wrong place.
    VX_PROGRESS_ARCHIVE_LAYOUT = 54,
    /// Result: the item's data ended in damage, the result, and what came of them before it is to stay under the
    /// item's name. A listener that refuses them answers `VX_E_ABORT`, and the name keeps what it had.
    VX_PROGRESS_DAMAGED_DATA = 55,
    /// Result: the file system left the extracted file `text` with other permissions than the item's, as one that
    /// keeps none does. The result holds the permissions asked for in its upper 16 bits and the file's in its lower.
    VX_PROGRESS_MODE_NOT_KEPT = 56,
    /// Result: the disk had no room for the item's data beside the file `text` that was there, so that file was removed
    /// before they were written; a failure of the item leaves no file there.
    VX_PROGRESS_OLD_FILE_GIVEN_UP = 57,
    /// Result: the temporary folder `text` cannot take the copy in which the item's data are checked before they are
    /// written into the file that is there; `VX_E_FILE_DISK_FULL` where it lacks the room, else the system's error
    /// number. The item then fails.
    VX_PROGRESS_TEMP_FOLDER_REFUSED = 58,

    /// An OpenPGP packet is reported as this value plus its tag.
    VX_PROGRESS_PGP_PACKET = 0x100,
    VX_PROGRESS_PGP_SIGNATURE = 0x102,          ///< `done` is the signer's key id.
    VX_PROGRESS_PGP_ONE_PASS_SIGNATURE = 0x104, ///< `done` is the signer's key id.
    /// Result: the data were encrypted in the older packet, which has no modification code, so that nothing tells
    /// whether the ciphertext was changed. A listener may refuse the data.
    VX_PROGRESS_PGP_UNPROTECTED_DATA = 0x109,
    VX_PROGRESS_PGP_LITERAL_DATA = 0x10B, ///< No signature can follow unannounced; a listener may refuse the data.

    /// Added to the two extraction kinds when the data is only tested.
    VX_PROGRESS_TEST = 0x10000,
    VX_PROGRESS_TEST_ARCHIVE = VX_PROGRESS_TEST | VX_PROGRESS_EXTRACT_ARCHIVE,
    VX_PROGRESS_TEST_FILE = VX_PROGRESS_TEST | VX_PROGRESS_EXTRACT_FILE,
};

/// Hears of every step of an operation. `root`, `item` and `text` may be null, and a total of 0 is unknown.
/// The answer is `VX_S_OK` to go on and `VX_E_ABORT` to stop.
///
/// Calls may come from any thread, one at a time, under the context's lock: a listener must not call
/// back into the context that notifies it.
class VXProgressListener : public VXInterface<VXProgressListener, VX_IID_PROGRESS_LISTENER> {
public:
    virtual VXUINT32 onProgressBegin(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text,
                                     VXUINT64 total) = 0;
    virtual VXUINT32 onProgress(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text,
                                VXUINT64 done, VXUINT64 total) = 0;
    virtual VXUINT32 onProgressEnd(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXCSTR text,
                                   VXUINT32 result) = 0;
};

/// A progress listener that also takes objects describing an item: its hash, its encryption, its signers.
class VXProgressListener2 : public VXInterface<VXProgressListener2, VX_IID_PROGRESS_LISTENER2, VXProgressListener> {
public:
    /// `objectId` is the id of the interface that `object` offers.
    virtual void setObject(VXArchiveRootFolder* root, VXArchiveItem* item, VX_PROGRESS kind, VXUINT32 objectId,
                           VXObject* object) = 0;
};
