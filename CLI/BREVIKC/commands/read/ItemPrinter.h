#pragma once

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXExtractArchive.h>
#include <Arcavel/VXHashStream.h>

#include <vector>

class ZipFile;
class ZipOptions;

/// Sends the data of items to standard output (Console) or a device (Print), or prints their digests (MessageDigest).
class ItemPrinter {
public:
    explicit ItemPrinter(ZipFile& zip);

    /// Handles the selected files of the open archive, the file `path`, in the order in which they are stored, and
    /// returns their number. Under Authenticate an entry or a message of a file is held aside (in memory, or in a
    /// private temporary file) while it is read and checked, and only the bytes that passed are printed; a tar inside
    /// a message of a file is checked in a reading of its own before it is printed; the entries of a pipe are told of
    /// as they go.
    VXUINT32 printSelection(const VXString& path);
    /// Ends the output of all archives. Raises when some of it has been lost.
    void close();

private:
    struct Walk;

    static VXUINT32 onItem(VXArchiveContext* context, VXArchiveItem* item, VX_EXTRACT_PHASE phase, VXStreamPtr& target,
                           VXUINT32 result, void* walk);
    bool looksAhead() const;
    VXArchiveContext* lookAheadContext();
    /// Whether what is read once and hands out files before its end (a tar inside a message) passes its checks, read
    /// once before from its file; true where nothing is to be checked so.
    bool passesLookAhead(const VXString& path);
    /// Whether each entry is held until it has passed its checks: under Authenticate, in an archive whose entries are
    /// read where they lie, and in a message of one file, which its signatures judge at its end.
    bool holdsEntries() const;
    /// Whether the archive is a message of one file, whose signatures vouch for all of it.
    bool isMessage() const;
    VXStreamPtr begin(const VXArchiveItem& item);
    /// Prints the entry from the copy that its checks read; the status of the output.
    VXUINT32 release(const VXArchiveItem& item, VXStream* held);
    void finish(const VXArchiveItem& item);
    VXStreamPtr openOutput() const;
    /// The name of what the items are written to, for the line that says it is full.
    VXString outputName() const;
    void printFileHeader(const VXArchiveItem& item) const;
    void printDigests(const VXArchiveItem& item) const;

    ZipFile& m_zip;
    ZipOptions& m_options;
    VXStreamPtr m_output;
    VXPtr<VXHashStream> m_digests;
    VXPtr<VXArchiveContext> m_lookAhead;
    VXStreamPtr m_held;          ///< The entry that is being read, until it has passed its checks.
    bool m_withholdsAll = false; ///< The message that is being walked failed its checks.
    bool m_withheld = false;     ///< The entry that is being walked failed its checks.
};
