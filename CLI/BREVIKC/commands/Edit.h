#pragma once

// The commands that change an archive without adding to it. Each opens it and saves it.

class ZipFile;

/// Asks for a comment for each selected item.
void commentItems(ZipFile& zip);
void deleteItems(ZipFile& zip);
void changeHeader(ZipFile& zip);
/// Signs the selected items and the directory again; or time-stamps the archive, if it has or is to have a time-stamp.
void signArchive(ZipFile& zip);

/// Gives the open archive the comment of the Header option, which is asked for when the option has no text.
void setHeader(ZipFile& zip);
