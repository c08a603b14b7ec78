/*
 * Builds and parses the names under which alternate streams are stored, and copies streams from
 * one archive to another. A stream's name is its parent's name, a marker for the kind and the
 * escaped name of the stream; vxAltStreamMakeName and vxAltStreamParseName share the marker table
 * and the escaping, and must change together. vxAltStreamAddExisting follows the chain of streams
 * that starts at a source item.
 */
#include "fs/FileSystem.h"

#include <Arcavel/VXAltStream.h>
#include <Arcavel/VXCreateArchive.h>

#include <algorithm>

namespace {

struct Marker {
    VX_ALT_STREAM_TYPE kind;
    std::wstring_view text;
    VXCSTR fixedName; ///< Null for the kind whose streams have names of their own.
};

constexpr Marker kMarkers[] = {
    {VX_ALT_STREAM_NTFS_STREAM, L"@@NTFS@STREAM@", nullptr},
    {VX_ALT_STREAM_NTFS_ACL, L"@@NTFS@ACL@", L""},
    {VX_ALT_STREAM_MAC_RESOURCE_FORK, L"@@MAC@RESOURCE-FORK@", L"rsrc"},
};

// Doubled in a stream's name, so that the name cannot be taken for a marker.
constexpr VXCSTR kAt = L"@";
constexpr VXCSTR kEscapedAt = L"@@";

// Compares only as many characters as the marker has, without regard to case, so the stream's name
// may follow directly.
const Marker* markerAt(VXCSTR text)
{
    const Marker* found = std::ranges::find_if(kMarkers, [text](const Marker& marker) {
        return VXString::compareIgnoreCase(text, marker.text.data(), static_cast<VXUINT32>(marker.text.size())) == 0;
    });
    return found != std::end(kMarkers) ? found : nullptr;
}

} // namespace

VXCSTR vxAltStreamMakeName(VXString& out, VXCSTR parentName, VX_ALT_STREAM_TYPE kind, VXCSTR altName)
{
    VX_RAISE_IF(!parentName || !*parentName, VX_E_INVALID_PARAMETER);
    const Marker* marker = std::ranges::find(kMarkers, kind, &Marker::kind);
    VX_RAISE_IF(marker == std::end(kMarkers), VX_E_INVALID_PARAMETER, "unknown kind of stream");
    VX_RAISE_IF(!marker->fixedName && (!altName || !*altName), VX_E_INVALID_PARAMETER, "nameless stream");

    // A kind with a fixed name ignores altName. With the parent a.txt, the NTFS stream x@y becomes
    // a.txt@@NTFS@STREAM@x@@y.
    VXString streamName = marker->fixedName ? marker->fixedName : altName;
    streamName.findAndReplace(kAt, kEscapedAt);
    out = parentName;
    out += marker->text;
    out += streamName;
    return out;
}

bool vxAltStreamParseName(VXCSTR name, VXString& parentName, VX_ALT_STREAM_TYPE& kind, VXString& altName)
{
    VX_RAISE_IF(!name, VX_E_INVALID_PARAMETER);
    const std::wstring_view text = name;
    // Moves on by one character, not two, since a parent's name may end in an at sign: in
    // a@@@NTFS@STREAM@s the pair at 1 starts no marker, but the one at 2 does, and the parent is
    // a@. The leftmost marker wins, and without one the outputs stay untouched.
    for (size_t at = text.find(kEscapedAt); at != text.npos; at = text.find(kEscapedAt, at + 1)) {
        if (const Marker* marker = markerAt(name + at)) {
            VXString streamName = name + at + marker->text.size();
            parentName = VXString(text.substr(0, at));
            altName = streamName.findAndReplace(kEscapedAt, kAt);
            kind = marker->kind;
            return true;
        }
    }
    return false;
}

VXUINT32 vxAltStreamAddFile(VXArchiveContext*, VXCreateArchive* target, VXArchiveItem*, VXCSTR fileName, VXItemOptions*,
                            VXUINT32, VXArchiveRootFolder*, VXArchiveItem*)
{
    // No file here has a stream to report, so nobody needs to listen.
    return vx_qi<VXCreateArchiveAltStream>(target) ? vxForEachAltStream(g_pFileSystem, fileName, nullptr) : 0;
}

VXUINT32 vxAltStreamAddExisting(VXArchiveContext* context, VXCreateArchive* target, VXArchiveItem* targetItem,
                                VXExtractArchive* source, VXArchiveItem* sourceItem, VXItemOptions* options)
{
    VX_RAISE_IF(!target || !targetItem, VX_E_INVALID_PARAMETER);
    VX_RAISE_IF(!source || !sourceItem, VX_E_INVALID_PARAMETER);
    auto* writer = vx_qi<VXCreateArchiveAltStream>(target);
    // A target that takes no streams is no error; the item is then copied without them.
    if (!writer || !sourceItem->hasFlag(VX_ITEM_FLAG_HAS_ALT_STREAMS))
        return 0;

    VXUINT32 copied = 0;
    const VXAltStreamChain* link = vx_qi<VXAltStreamChain>(sourceItem);
    while (VXArchiveItem* stream = link ? link->getNextAltStream() : nullptr) {
        // Each stream is itself the link to the next one. One without this interface is not added
        // and ends the walk.
        link = vx_qi<VXAltStreamChain>(stream);
        if (link && writer->addExistingItemAltStream(context, source, stream, targetItem, stream->getName(),
                                                     link->getAltStreamType(), options, 0))
            ++copied;
    }
    return copied;
}
