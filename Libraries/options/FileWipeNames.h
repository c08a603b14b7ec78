#pragma once

#include <Arcavel/VXFileWipe.h>
#include <Arcavel/VXXMLValue.h>

inline constexpr NAME_CODE kFileWipeNames[] = {
    {"none", VX_FILE_WIPE_NONE},
    {"random", VX_FILE_WIPE_RANDOM},
    {"dod5220", VX_FILE_WIPE_DOD5220},
    {"nsa", VX_FILE_WIPE_NSA},
};
