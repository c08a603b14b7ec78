#pragma once

#include "streams/MultiStream.h"

class VXArchiveItem;

/// The base of the streams that read a set of volume files, whose number is not known beforehand. A format says how
/// its volumes are named. They are looked for in one folder, and the split listener is asked for another when a
/// volume is not there.
class VolumeStream : public MultiStream {
public:
    VXBOOL openSegment(VXUINT32 segment) override { return openVolume(segment, true); }
    /// `openSegment` without asking anybody.
    bool openIfPresent(VXUINT32 segment) { return openVolume(segment, false); }

protected:
    /// `fileName` is the first volume. The context may be null.
    VolumeStream(VXArchiveContext* context, VXCSTR fileName);

    /// The name, without folder, of a volume after the first.
    virtual VXString volumeName(VXUINT32 segment) const = 0;
    /// The name that the listener is told when that volume is missing.
    virtual VXString nameToAskFor(VXUINT32) const { return m_firstName; }
    /// Before `volume` becomes the current one.
    virtual void onVolumeOpened(VXUINT32 /*segment*/, VXStream* /*volume*/) {}

    /// The first volume's name without its extension, if that is one of `extensions`, in any case.
    VXString stem(std::initializer_list<VXCSTR> extensions) const;
    /// `number` with zeros in front, up to `digits` characters.
    static VXString padded(VXUINT64 number, std::size_t digits);

    /// Another `Stream` over this set, with the same listener and no volume open.
    template <class Stream>
    VXStreamPtr cloneAs() const
    {
        const VXPtr<Stream> twin = vxMake<Stream>(nullptr, m_streamName);
        if (getListener())
            twin->setListener(getListener());
        return twin;
    }

    VXString m_firstName;

private:
    bool openVolume(VXUINT32 segment, bool mayAsk);
    VXStreamPtr loadSplitSegment(VXUINT32 segment, bool mayAsk);
    bool askForFolder(VXUINT32 segment, VXString& folder) const;

    VXString m_folder;
};

/// Moves `archive` to the start of its next volume. Raises `VX_E_STREAM_SEGMENT_NOT_FOUND` when that cannot be had,
/// as with any stream that knows no volumes.
void vxSeekToNextVolume(VXStream* archive);

/// Moves `archive` to the stream position of `item`.
void vxSeekToItem(VXStream* archive, const VXArchiveItem& item);
