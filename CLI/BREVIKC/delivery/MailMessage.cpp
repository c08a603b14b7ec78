/*
 * Writes a multipart/mixed mail to a stream: the headers, a quoted-printable text, the archive in
 * base64 and, if wanted, instructions as a second attachment. writeMail fixes the order of the
 * parts, which follow one another directly in the target. Header values pass through
 * writeMailHeader and attachment names through quoted, so that neither can break the line
 * structure. The contents go through writeEncoded, whose count for the archive becomes the result
 * of writeMail.
 */
#include "BREVIKC/delivery/MailMessage.h"

#include "streams/MemoryStream.h"

#include <Arcavel/VXEncoding.h>
#include <Arcavel/VXFileName.h>

#include <algorithm>
#include <cctype>

namespace {

// A macro, because only a literal can be joined to the neighbouring literals in the texts below.
#define VIEWER_ADDRESS "https://www.example.com/pellary"

constexpr std::string_view kDefaultBody =
    "This message includes file attachments. \n\n"
    "You can easily open the attached ZIP file with Pellary by TALMEX(tm). Pellary is a FREE Windows utility that "
    "enables you to open compressed and/or passphrase-encrypted files created by BREVIK(R) or other products that "
    "support these capabilities. \n\n"
    "In addition, Pellary can process strongly encrypted and digitally signed files created by TALMEX Corvane(R), "
    "whether secured with digital certificates or passphrases.\n\n"
    "Visit " VIEWER_ADDRESS " to download your free copy of Pellary.";

constexpr std::string_view kInstructions =
    "You can easily open the attached ZIP file with Pellary by TALMEX(R). Pellary by TALMEX is a FREE Windows utility "
    "that enables you to process compressed and/or AES passphrase-encrypted files created by BREVIK or other products "
    "that support these capabilities.\n\n"
    "In addition, Pellary by TALMEX can process strongly encrypted and digitally signed files created by TALMEX "
    "Corvane(R), whether secured with digital certificates or passphrase.\n\n"
    "Visit " VIEWER_ADDRESS " to download your free copy of Pellary by TALMEX.\n\n"
    "Note, the sender of this message may have used an alternate file extension for .ZIP files.  To open this "
    "attachment, you may need to first rename the file extension to .ZIP.";

constexpr std::string_view kBoundary = "1234567890";
constexpr std::size_t kMaxHeaderLine = 75;
constexpr std::size_t kMaxHeaderWord = 76;
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

template <class... Texts>
void writeLine(VXStream* target, const Texts&... texts)
{
    std::string line;
    ((line += texts), ...);
    line += "\r\n";
    vxWriteFully(target, vxBytes(line.data(), line.size()));
}

/// Folds the header. All white space becomes blanks, so a line end in `value` cannot begin another header.
void writeMailHeader(VXStream* target, std::string_view name, std::string_view value)
{
    if (value.empty())
        return;
    std::string line(name);
    while (!value.empty()) {
        // Each run of white space shrinks to one blank: "a\r\nBcc: b" comes out as "a Bcc: b".
        // When only white space is left, the search finds nothing and min takes the whole rest.
        if (const std::size_t blanks = std::min(value.find_first_not_of(kWhiteSpace), value.size()); blanks > 0) {
            line += ' ';
            value.remove_prefix(blanks);
        }
        // A longer word is cut into pieces of 76 bytes, each of which forces a fold. A word of 100
        // bytes after "To: " gives lines of 4, 77 and 25 bytes, counting the blank that begins
        // each continuation.
        const std::string_view word = value.substr(0, std::min(value.find_first_of(kWhiteSpace), kMaxHeaderWord));
        value.remove_prefix(word.size());
        if (!word.empty() && line.size() + word.size() > kMaxHeaderLine) {
            writeLine(target, line);
            line = " ";
        }
        line += word;
    }
    writeLine(target, line);
}

// Returns the name as a quoted string: quotes and backslashes get a backslash in front, and
// control characters become underscores, so a line end in a name cannot end the header line.
std::string quoted(VXCSTR name)
{
    std::string text = "\"";
    for (const char character : vxNarrow(name)) {
        if (character == '"' || character == '\\')
            text += '\\';
        // iscntrl is defined only for values of an unsigned char, hence the cast for bytes above
        // 127.
        text += std::iscntrl(static_cast<VXBYTE>(character)) ? '_' : character;
    }
    return text + '"';
}

VXStreamPtr streamOver(std::string_view text)
{
    return MemoryStream::createForReading(vxBytes(text.data(), text.size()));
}

/// Returns how many bytes of the `count` were there.
VXUINT64 writeEncoded(VXStream* target, VX_ENCODE_TYPE encoding, VXStream* data, VXUINT64 count = VX_COPY_ALL)
{
    const VXStreamPtr encoder = vxCreateEncodeStream(target, encoding, VX_EOL_CRLF, 0);
    VXUINT64 read = 0;
    data->copyTo(encoder, count, &read);
    // Base64 works on groups of three bytes, so the last group, perhaps padded, is settled only at
    // the end. Closing here puts it ahead of whatever the caller writes next.
    encoder->close();
    return read;
}

void writeMailBody(VXStream* target, std::string_view text)
{
    writeLine(target, "--", kBoundary);
    writeLine(target, "Content-Type: text/plain;");
    writeLine(target, "Content-Transfer-Encoding: quoted-printable");
    // The empty line ends the headers of the part; what follows is its content.
    writeLine(target);
    writeEncoded(target, VX_ENCODE_QUOTED_PRINTABLE, streamOver(text));
    writeLine(target);
}

VXUINT64 writeMailFile(VXStream* target, VXCSTR path, std::string_view contentType, VXStream* data,
                       VXUINT64 size = VX_COPY_ALL)
{
    writeLine(target, "--", kBoundary);
    writeLine(target, "Content-Type: ", contentType);
    // The leading blank makes this line a continuation of Content-Type, which is why `contentType`
    // has to end in a semicolon. The file name below continues Content-Disposition in the same
    // way.
    writeLine(target, " name=", quoted(path));
    writeLine(target, "Content-Transfer-Encoding: base64");
    writeLine(target, "Content-Disposition: attachment;");
    writeLine(target, " filename=", quoted(vxFileNameFindName(path)));
    writeLine(target);
    return writeEncoded(target, VX_ENCODE_BASE64, data, size);
}

} // namespace

VXUINT64 writeMail(VXStream* target, const MailMessage& message, VXCSTR path, VXStream* file, VXUINT64 size)
{
    const std::string defaultSubject = "Sending " + vxNarrow(vxFileNameFindName(message.archiveName));
    writeMailHeader(target, "MIME-Version: ", "1.0");
    writeMailHeader(target, "To: ", message.to);
    writeMailHeader(target, "CC: ", message.cc);
    writeMailHeader(target, "From: ", message.from);
    writeMailHeader(target, "Reply-To: ", message.replyTo);
    writeMailHeader(target, "Subject: ", message.subject.empty() ? defaultSubject : message.subject);
    // This has to stay the last header, because the boundary line after it is its continuation and
    // the empty line then closes the header block.
    writeMailHeader(target, "Content-Type: ", "multipart/mixed;");
    writeLine(target, " boundary=", kBoundary);
    writeLine(target);
    // Text ahead of the first boundary is not part of any attachment; mail programs that know MIME
    // skip it.
    writeLine(target, "This is a multi-part message in MIME format.");

    writeMailBody(target, message.body.empty() ? kDefaultBody : message.body);
    // Only the archive's bytes count for the result. If `size` is 500 and the file yields 300, the
    // message is still completed and 300 returned, which HeldFiles::whyNotAsOpened can take as
    // `read`.
    const VXUINT64 read = writeMailFile(target, path, "application/x-unknown-content-type-zipfile;", file, size);
    if (!message.instructionsPath.isEmpty())
        writeMailFile(target, message.instructionsPath, "application/x-unknown-content-type-text;",
                      streamOver(kInstructions));
    // The two hyphens after the boundary mark the end of the last part.
    writeLine(target, "--", kBoundary, "--");
    writeLine(target);
    return read;
}
