#pragma once

#include <Arcavel/VXExtractArchive.h>
#include <Arcavel/VXHashStream.h>

#include <vector>

class ZipFile;
class ZipOptions;

/// Sends the data of items to standard output (Console) or a device (Print), or prints their digests (MessageDigest).
class ItemPrinter {
public:
    explicit ItemPrinter(ZipFile& zip);

    /// Handles the selected files of the open archive in the order in which they are stored, and returns their number.
    VXUINT32 printSelection();
    /// Ends the output of all archives. Raises when some of it has been lost.
    void close();

private:
    struct Walk;

    static VXUINT32 onItem(VXArchiveContext* context, VXArchiveItem* item, VX_EXTRACT_PHASE phase, VXStreamPtr& target,
                           VXUINT32 result, void* walk);
    VXStreamPtr begin(const VXArchiveItem& item);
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
};
