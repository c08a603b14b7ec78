#pragma once

class ZipFile;

/// Rebuilds a damaged ZIP archive into a new file, whose name is asked for if the command has none.
void fixArchive(ZipFile& zip);
