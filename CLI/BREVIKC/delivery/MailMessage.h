#pragma once

#include <Arcavel/VXStream.h>

#include <string>

/// What a mail with an archive attached says. Texts are in the local code page; an empty one has no header, or stands
/// for the built-in subject or body.
struct MailMessage {
    std::string to;
    std::string cc;
    std::string from;
    std::string replyTo;
    std::string subject;
    std::string body;
    VXString archiveName;
    /// The name under which the instructions for opening the archive are attached; empty for none.
    VXString instructionsPath;
};

/// Writes the MIME message, with at most `size` bytes of `file` attached under `path`, and returns how many it found
/// there. No text and no name can add a header to it.
VXUINT64 writeMail(VXStream* target, const MailMessage& message, VXCSTR path, VXStream* file, VXUINT64 size);
