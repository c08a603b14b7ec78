#pragma once

// How the commands stop, and how the engine's exceptions become numbered errors.

#include "BREVIKC/console/MessageIds.h"

#include <span>

/// One row of a table that turns statuses of the engine, from `first` to `last`, into an error.
struct StatusError {
    constexpr StatusError(VXUINT32 status, MessageId id) : StatusError(status, status, id) {}
    constexpr StatusError(VXUINT32 from, VXUINT32 to, MessageId id) : first(from), last(to), error(id) {}

    VXUINT32 first;
    VXUINT32 last;
    MessageId error;
};

/// The error of the first row that covers `status`, or else `otherwise`.
MessageId errorOfStatus(VXUINT32 status, std::span<const StatusError> table, MessageId otherwise);

/// The warning for an item that could not be read out of an archive into a stream, by the status of that.
MessageId warningOfItemStatus(VXUINT32 status);

/// Reports an error after which the run cannot go on, whatever the command.
[[noreturn]] void failCommand(MessageId error, VXCSTR insert = nullptr);

/// The same with a text that is filled in already.
[[noreturn]] void failCommandWithText(MessageId error, VXCSTR text);

/// Whether the exit status is that of an error, and not just of a warning.
bool hasErrorStatus();

/// Reports the error that a progress listener has left, if there is one; and ends the run if that listener, or a
/// fatal error inside the engine, has stopped the work.
bool reportDeferredError();

/// Ends the run once `g_abort` is set: with the error that has caused it, or else as interrupted.
void stopIfAborted();

/// For the outermost handler: makes sure that the exception being handled leaves an error as the exit status.
void reportUncaughtException();
