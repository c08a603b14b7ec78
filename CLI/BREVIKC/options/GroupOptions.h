#pragma once

#include <Arcavel/VXCertificate.h>

#include <optional>
#include <string_view>

class ZipOptions;

/// Before a recipient, says that it is the name of a group.
inline constexpr std::string_view kGroupPrefix = "group=";

/// Carries out GroupAdd, GroupRemove, GroupList or GroupDetail, whichever is the command, and reports its errors.
void processGroupCommand(ZipOptions& options);

/// The members of a group for which the archive type can be encrypted. Nothing, after a warning, without such a group.
std::optional<VXCertificateList> findGroupRecipients(ZipOptions& options, const VXString& name);
