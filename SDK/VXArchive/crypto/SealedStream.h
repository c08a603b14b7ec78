#pragma once

#include "streams/FilteredStream.h"

#include <memory>

/// Keeps data unreadable where they wait on disk: what is written is enciphered on its way to the stream below, and
/// what is read deciphered, with AES in counter mode under a key made for this stream alone, which exists only in
/// memory and goes with it. The bytes at each position of the stream below, counted from `origin`, have their own
/// part of the key stream, so the stream may be read, written and moved about as the stream below allows, also while
/// others move that one. Not thread-safe.
class SealedStream final : public FilteredStream {
public:
    static VXStreamPtr create(VXStream* inner, VXUINT64 origin);

    SealedStream(VXStream* inner, VXUINT64 origin);
    ~SealedStream() override;

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;

private:
    class KeyStream;

    /// Prepares the key stream for the position of the stream below.
    KeyStream& keyStreamHere();

    const VXUINT64 m_origin;
    const std::unique_ptr<KeyStream> m_keyStream;
    VXBuffer m_sealed; ///< Enciphered bytes on their way down.
};
