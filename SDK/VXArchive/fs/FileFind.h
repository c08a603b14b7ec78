#pragma once

#include "fs/FolderHandle.h"

#include <Arcavel/VXFileName.h>
#include <Arcavel/VXFileSystem.h>
#include <Arcavel/VXString.h>

#include <string>

/// Lists the entries of one folder that match a pattern, in no particular order. "." and ".." are entries like any
/// other. Not thread-safe.
class FileFind {
public:
    /// Moves to the first entry that matches the last component of `path`; the rest of `path` is taken literally.
    /// False when there is none or the folder cannot be read; getError tells which.
    VXBOOL find(VXCSTR path);
    VXBOOL next();
    void close();

    /// The `errno` value that ended the listing early, else 0.
    int getError() const { return m_error; }

    VXBOOL isDots() const;
    /// False when the entry is known, without a system call, to be neither a folder nor a symbolic link.
    VXBOOL mayLeadToFolder() const;
    void getName(VXString& name, VX_NAME_CONVERT conversion) const;
    /// Describes what the entry leads to; when that cannot be examined, `stat` holds little more than the name.
    /// `linkStat` describes a symbolic link itself; for other entries its usage mask is 0.
    void getStat(VXStat& stat, VX_NAME_CONVERT conversion, VXStat* linkStat = nullptr,
                 VXFileIdentity* identity = nullptr) const;

private:
    bool findLiteral();
    void forgetEntry();
    void nameRecord(VXStat& stat, VX_NAME_CONVERT conversion) const;

    FolderHandle m_folder;
    VXString m_pattern;
    std::string m_localName; ///< of the current entry; empty when there is none
    VXString m_name;
    unsigned char m_entryType = DT_UNKNOWN;
    bool m_finished = true;
    int m_error = 0;
};
