/*
 * Converts signatures between the layouts by way of one middle form, the pair r and s as trimmed
 * big-endian numbers. Each reader turns a layout into that pair and each writer does the reverse,
 * so a DSA or ECDSA converter is one reader and one writer joined inside tryConversion, which
 * turns a misfit into false. vxFormatSignature and vxUnformatSignature pick the conversion by
 * algorithm and flags, and raise VX_E_CRYPTO_ERROR where a converter says false. RSA signatures
 * are a single number and do not pass through the pair.
 */
#include "crypto/SignatureFormats.h"

#include "crypto/OpenPGPNumbers.h"

#include <algorithm>
#include <array>

namespace {

constexpr VXBYTE kDerSequence = 0x30;
constexpr VXBYTE kDerInteger = 0x02;
constexpr VXBYTE kDerShortLengthLimit = 0x80;
constexpr VXBYTE kDerOneLengthByte = 0x81;
constexpr VXBYTE kSignBit = 0x80;

constexpr VXUINT32 kDsaWidths[] = {20, 32};
constexpr VXUINT32 kCurveWidths[] = {32, 48, 66};
using Widths = std::span<const VXUINT32>;

/// r and s, big-endian and without leading zeros.
using Numbers = std::array<VXBuffer, 2>;

// The readers and writers raise VX_E_INVALID_PARAMETER for what does not fit their layout.

Numbers readFixed(VXBytes signature, bool littleEndian)
{
    // The length must be even, since both halves have the same width, which is taken from the
    // length alone: 40 bytes are read as two numbers of 20.
    VX_RAISE_IF(signature.empty() || signature.size() % 2 != 0 || signature.size() > UINT8_MAX, VX_E_INVALID_PARAMETER);
    ByteReader reader(signature);
    Numbers numbers;
    for (VXBuffer& number : numbers) {
        const VXBytes half = reader.bytes(signature.size() / 2);
        // Reversing comes before trimming: the padding of a little-endian number is at its end and
        // has to become leading zeros first.
        number.appendData(vxTrimLeadingZeros(littleEndian ? vxReverse(half) : VXBuffer(half)));
    }
    return numbers;
}

VXBuffer writeFixed(const Numbers& numbers, Widths widths, bool littleEndian)
{
    // Both numbers get the smallest listed width that holds the longer one, so the widths must be
    // in ascending order. With 20 and 32, numbers of 19 and 20 bytes are both written in 20, while
    // one of 21 bytes moves both to 32 and one of 33 is refused.
    const auto width = std::ranges::lower_bound(widths, std::max(numbers[0].size(), numbers[1].size()));
    VX_RAISE_IF(width == widths.end(), VX_E_INVALID_PARAMETER);
    VXBuffer signature;
    for (const VXBuffer& number : numbers) {
        // Padding is added in front while the number is still big-endian; reversal then carries it
        // to the end, where readFixed expects it.
        const VXBuffer padded = vxPadNumber(number, *width);
        signature.appendData(littleEndian ? vxReverse(padded) : padded);
    }
    return signature;
}

VXBytes readDerValue(ByteReader& reader, VXBYTE tag)
{
    VX_RAISE_IF(reader.u8() != tag, VX_E_INVALID_PARAMETER);
    const VXBYTE length = reader.u8();
    // Only the sequence may use the longer length form, with a single length byte. Two numbers of
    // 66 bytes need it: each takes 2 + 66 bytes, so the content has 136 and the header is 30 81
    // 88. An integer stays below 128 bytes and its length fits in the short form.
    if (tag == kDerSequence && length == kDerOneLengthByte)
        return reader.bytes(reader.u8());
    VX_RAISE_IF(length >= kDerShortLengthLimit, VX_E_INVALID_PARAMETER);
    return reader.bytes(length);
}

Numbers readDer(VXBytes der)
{
    ByteReader outer(der);
    ByteReader content(readDerValue(outer, kDerSequence));
    Numbers numbers;
    for (VXBuffer& number : numbers)
        number.appendData(vxTrimLeadingZeros(readDerValue(content, kDerInteger)));
    // The sequence must hold exactly two integers; anything after the second is refused.
    VX_RAISE_IF(!content.atEnd(), VX_E_INVALID_PARAMETER);
    return numbers;
}

VXBuffer writeDer(const Numbers& numbers)
{
    VXBuffer content;
    for (const VXBuffer& number : numbers) {
        // DER integers are signed, so a number whose top bit is set needs a zero byte in front to
        // stay positive: 20 bytes beginning with 9C are written as 21. Zero, which is empty here,
        // is written as one zero byte.
        const VXUINT32 size = number.size() + (number.isEmpty() || (number[0] & kSignBit) ? 1 : 0);
        VX_RAISE_IF(size >= kDerShortLengthLimit, VX_E_INVALID_PARAMETER);
        ByteWriter(content).u8(kDerInteger).u8(static_cast<VXBYTE>(size)).bytes(vxPadNumber(number, size));
    }
    VX_RAISE_IF(content.size() > UINT8_MAX, VX_E_INVALID_PARAMETER);

    VXBuffer der;
    ByteWriter writer(der);
    writer.u8(kDerSequence);
    // From 128 bytes of content on, the length byte alone would be read as a length form, so 81
    // goes before it.
    if (content.size() >= kDerShortLengthLimit)
        writer.u8(kDerOneLengthByte);
    writer.u8(static_cast<VXBYTE>(content.size())).bytes(content);
    return der;
}

Numbers readMPIs(VXBytes signature)
{
    ByteReader reader(signature);
    Numbers numbers;
    for (VXBuffer& number : numbers) {
        const VXBytes magnitude = vxReadMPI(reader);
        // An MPI without any magnitude bytes is refused here, although the other two readers
        // accept an empty number.
        VX_RAISE_IF(magnitude.empty(), VX_E_INVALID_PARAMETER);
        number.appendData(vxTrimLeadingZeros(magnitude));
    }
    return numbers;
}

VXBuffer writeMPIs(std::span<const VXBuffer> numbers)
{
    VXBuffer signature;
    ByteWriter writer(signature);
    for (const VXBuffer& number : numbers)
        vxWriteMPI(writer, number);
    return signature;
}

// Assigns `out` only after the whole conversion has succeeded. Failures other than
// VX_E_INVALID_PARAMETER are not about the layout and go on to the caller.
template <class Conversion>
VXBOOL tryConversion(VXBuffer& out, Conversion convert)
{
    try {
        out = convert();
        return true;
    } catch (const VXException& failure) {
        if (failure.getStatus() != VX_E_INVALID_PARAMETER)
            throw;
        return false;
    }
}

// Restores the fixed-length RSA block from an MPI, which has no leading zeros. The announced bit
// count must match the bytes that follow. For a block of 256 bytes, an MPI of 2040 bits has 255
// bytes and gets one zero byte in front.
std::optional<VXBuffer> blockFromMPI(VXBytes stored, VXUINT32 blockSize)
{
    if (stored.size() < VX_MPI_HEADER_SIZE)
        return std::nullopt;
    ByteReader reader(stored);
    const VXUINT32 bits = reader.u16be();
    if (reader.remaining() > blockSize || vxCalcMPI(reader.rest()) != bits)
        return std::nullopt;
    return vxPadNumber(reader.rest(), blockSize);
}

} // namespace

VXBuffer vxFormatSignature(VXKeyPair::PUBLIC_KEY_ALGORITHM algorithm, VXBytes signature, VXUINT32 flags)
{
    const bool openPGP = flags & VXKeyPair::IMPORT_EXPORT_PGP;
    VXBuffer stored(signature);
    if (algorithm == VXKeyPair::PUBLIC_KEY_RSA)
        return openPGP ? writeMPIs({&stored, 1}) : vxReverse(signature);
    // An ECDSA signature for ZIP matches neither branch and stays the DER copy made above.
    if (openPGP)
        VX_RAISE_IF(!vxDER2PGP_DSA(signature, stored), VX_E_CRYPTO_ERROR);
    else if (algorithm == VXKeyPair::PUBLIC_KEY_DSA)
        VX_RAISE_IF(!vxDER2CAPI_DSA(signature, stored, VX_LITTLE_ENDIAN), VX_E_CRYPTO_ERROR);
    return stored;
}

std::optional<VXBuffer> vxUnformatSignature(VXKeyPair::PUBLIC_KEY_ALGORITHM algorithm, VXUINT32 blockSize,
                                            VXBytes stored, VXUINT32 flags)
{
    const bool openPGP = flags & VXKeyPair::IMPORT_EXPORT_PGP;
    VXBuffer signature(stored);
    // This test comes before the choice by algorithm, so a PSS signature is returned just as it
    // was stored.
    if (flags & VXKeyPair::SIGN_VERIFY_PSS)
        return signature;
    if (algorithm == VXKeyPair::PUBLIC_KEY_RSA)
        return openPGP ? blockFromMPI(stored, blockSize) : vxReverse(stored);
    if (openPGP)
        VX_RAISE_IF(!vxPGP2DER_DSA(stored, signature), VX_E_CRYPTO_ERROR);
    else if (algorithm == VXKeyPair::PUBLIC_KEY_DSA)
        VX_RAISE_IF(!vxCAPI2DER_DSA(stored, signature, VX_LITTLE_ENDIAN), VX_E_CRYPTO_ERROR);
    return signature;
}

VXBOOL vxCAPI2DER_DSA(VXBytes signature, VXBuffer& out, VXBOOL littleEndian)
{
    return tryConversion(out, [&] { return writeDer(readFixed(signature, littleEndian)); });
}

VXBOOL vxDER2CAPI_DSA(VXBytes der, VXBuffer& out, VXBOOL littleEndian)
{
    // The byte order also selects the widths: little-endian means the DSA sizes, big-endian those
    // of the curves.
    const Widths widths = littleEndian ? Widths(kDsaWidths) : Widths(kCurveWidths);
    return tryConversion(out, [&] { return writeFixed(readDer(der), widths, littleEndian); });
}

VXBOOL vxPGP2DER_DSA(VXBytes signature, VXBuffer& out)
{
    return tryConversion(out, [&] { return writeDer(readMPIs(signature)); });
}

VXBOOL vxDER2PGP_DSA(VXBytes der, VXBuffer& out)
{
    return tryConversion(out, [&] { return writeMPIs(readDer(der)); });
}

VXBOOL vxPGP2CNG_DSA(VXBytes signature, VXBuffer& out, VXBOOL wide)
{
    const Widths widths = wide ? Widths(kCurveWidths) : Widths(kDsaWidths);
    return tryConversion(out, [&] { return writeFixed(readMPIs(signature), widths, VX_BIG_ENDIAN); });
}

VXBOOL vxCNG2PGP_DSA(VXBytes signature, VXBuffer& out)
{
    return tryConversion(out, [&] { return writeMPIs(readFixed(signature, VX_BIG_ENDIAN)); });
}

VXBuffer vxReverse(VXBytes bytes)
{
    VXBuffer reversed(bytes);
    std::ranges::reverse(reversed);
    return reversed;
}
