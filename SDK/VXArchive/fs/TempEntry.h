#pragma once

#include <string>

/// What mkstemp and mkdtemp turn into the name of a new entry of `folder`.
inline std::string tempTemplateIn(std::string folder)
{
    if (!folder.ends_with('/'))
        folder += '/';
    return folder + "VXXXXXXX";
}
