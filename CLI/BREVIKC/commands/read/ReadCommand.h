#pragma once

#include "BREVIKC/commands/read/ItemPrinter.h"

class ZipFile;

/// The commands that only read: Console, Extract, MessageDigest, Print, Test, VerifyEncryption and View. They take
/// several archives, and go on to the next after most errors.
class ReadCommand {
public:
    explicit ReadCommand(ZipFile& zip);

    void run();

private:
    std::vector<VXString> findArchives();
    void processArchive(const VXString& path);
    void listNames(const VXString& path);
    /// `depth` is the number of archives that this one has been taken out of.
    /// `shownName` stands for `path` in messages and in the destination.
    void processExtractView(const VXString& path, const VXString& shownName, unsigned depth);
    VXUINT32 processItems(const VXString& path, const VXString& destination);
    VXUINT32 viewItems();

    ZipFile& m_zip;
    ZipOptions& m_options;
    ItemPrinter m_printer;
};
