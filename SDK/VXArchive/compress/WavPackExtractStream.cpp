/*
 * Expands WavPack data back into the file they were made from: the wrapper bytes before and after
 * the audio, and the samples as little-endian integers. `expand` opens the library on first use,
 * refills m_output piece by piece and delivers what `count` allows. m_pending is the undelivered
 * part of m_output and survives between calls, so m_output is refilled only once m_pending is
 * empty. The library pulls its input through readBytes, whose failures wait in m_callbackStatus
 * until raiseKept.
 */
#include "compress/WavPackExtractStream.h"

#include <algorithm>

namespace {

constexpr std::size_t kSamplesPerPiece = 65536;
constexpr std::size_t kErrorTextSize = 1025;
/// Samples of one byte are stored without a sign.
constexpr VXUINT32 kUnsignedSilence = 0x80;

} // namespace

CompressStreamPtr WavPackExtractStream::create(VXStream* stream)
{
    return start<WavPackExtractStream>(stream, kNoLevel, 0);
}

void WavPackExtractStream::algorithmStart()
{
    m_context.reset();
    m_pending = {};
    m_pushedBack = EOF;
}

void WavPackExtractStream::expand(VXStream* target, VXUINT64 count)
{
    if (!m_context)
        open();
    while (count > 0) {
        if (m_pending.empty()) {
            // The library meets the trailer only when it is asked for samples beyond the last.
            takeSamples();
            if (m_output.isEmpty())
                takeWrapper();
            m_callbackStatus.raiseKept();
            // Neither samples nor wrapper bytes are left, so the item ends here even if `count` is
            // not used up.
            if (m_output.isEmpty())
                return;
            m_pending = m_output;
        }
        // With 10 bytes pending and a count of 4, 4 go out and 6 wait for the next call.
        const VXBytes piece = m_pending.first(std::min<VXUINT64>(m_pending.size(), count));
        deliver(target, piece);
        m_pending = m_pending.subspan(piece.size());
        count -= piece.size();
    }
}

void WavPackExtractStream::open()
{
    // The source is read once, from front to back, so the library is told that it cannot seek.
    static WavpackStreamReader reader = {
        .read_bytes = readBytes,
        .get_pos = [](void* self) { return VXUINT32(static_cast<WavPackExtractStream*>(self)->m_compressBytes); },
        .set_pos_abs = [](void*, VXUINT32) { return -1; },
        .set_pos_rel = [](void*, VXINT32, int) { return -1; },
        .push_back_byte = pushBackByte,
        .get_length = [](void*) { return VXUINT32{0}; },
        .can_seek = [](void*) { return 0; },
        .write_bytes = [](void*, void*, VXINT32) { return 0; },
    };
    char error[kErrorTextSize] = {};
    m_context.reset(WavpackOpenFileInputEx(&reader, this, nullptr, error, OPEN_WRAPPER, 0));
    m_callbackStatus.raiseKept();
    // takeSamples divides by the channel count, so a count of zero must be refused here.
    VX_RAISE_IF(!m_context || WavpackGetNumChannels(m_context.get()) <= 0, VX_E_COMPRESS_BAD_DATA, error);

    m_samples.resize(kSamplesPerPiece);
    takeWrapper();
    m_pending = m_output;
}

void WavPackExtractStream::takeWrapper()
{
    m_output = VXBuffer(VXBytes(WavpackGetWrapperData(m_context.get()), WavpackGetWrapperBytes(m_context.get())));
    // Once freed, the wrapper bytes are not reported again, so the header is not delivered a
    // second time with the trailer.
    WavpackFreeWrapper(m_context.get());
}

void WavPackExtractStream::takeSamples()
{
    const unsigned channels = WavpackGetNumChannels(m_context.get());
    // The library counts in frames of one sample per channel: 65536 values hold 32768 stereo
    // frames.
    const VXUINT32 frames = WavpackUnpackSamples(m_context.get(), m_samples.data(), m_samples.size() / channels);
    const unsigned width = WavpackGetBytesPerSample(m_context.get());

    m_output.resize(frames * channels * width);
    LPBYTE out = m_output.data();
    for (VXUINT32 sample : std::span(m_samples).first(frames * channels)) {
        // A one-byte sample of -1 is held as 0xFFFFFFFF; adding 0x80 wraps it to 0x7F, just below
        // silence.
        sample += width == 1 ? kUnsignedSilence : 0;
        for (unsigned index = 0; index < width; ++index, sample >>= 8)
            *out++ = static_cast<VXBYTE>(sample);
    }
}

VXINT32 WavPackExtractStream::readBytes(void* context, void* buffer, VXINT32 size) noexcept
{
    auto& self = *static_cast<WavPackExtractStream*>(context);
    const auto bytes = static_cast<LPBYTE>(buffer);
    VXINT32 count = 0;
    if (size > 0 && self.m_pushedBack != EOF)
        bytes[count++] = static_cast<VXBYTE>(std::exchange(self.m_pushedBack, EOF));
    // Exceptions must not leave this noexcept callback, so the guard keeps them and the library
    // sees a short count.
    if (count < size)
        self.m_callbackStatus.guard([&] { count += self.readCompressed(bytes + count, size - count); });
    return count;
}

int WavPackExtractStream::pushBackByte(void* context, int byte) noexcept
{
    auto& self = *static_cast<WavPackExtractStream*>(context);
    if (self.m_pushedBack != EOF)
        return EOF;
    // The cast turns 0xFF into 255, distinct from the negative EOF that marks the slot as empty.
    return self.m_pushedBack = static_cast<VXBYTE>(byte);
}
