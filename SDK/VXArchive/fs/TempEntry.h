#pragma once

#include <string>

/// How many letters at the end of the template mkstemp and mkdtemp choose.
inline constexpr int kTempLetters = 6;

/// What mkstemp and mkdtemp turn into the name of a new entry of `folder`.
inline std::string tempTemplateIn(std::string folder)
{
    if (!folder.ends_with('/'))
        folder += '/';
    return folder + "VXXXXXXX";
}
