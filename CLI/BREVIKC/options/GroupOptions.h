#pragma once

class RecipientGroups;
class ZipOptions;

/// Carries out GroupAdd, GroupRemove, GroupList or GroupDetail, whichever is the command, and reports its errors.
void processGroupCommand(ZipOptions& options);

/// The groups of the group file, read on first use; none when it cannot be read.
RecipientGroups& loadGroups(ZipOptions& options);
