#pragma once

class ArchiveFolder;
class VXArchiveFolder;

/// Gives the empty folder `target` folder nodes of its own for those of `source`, and the very same items, which then
/// have their parents in the new tree.
void vxCopyTree(VXArchiveFolder* source, ArchiveFolder& target);
