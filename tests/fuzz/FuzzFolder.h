#pragma once

#include "certs/database/DatabaseSchema.h"

#include <Arcavel/VXLocale.h>
#include <Arcavel/VXSession.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

/// Gives the fuzzer a folder of its own, made in the temporary folder on the first call and removed at exit, and leads
/// there every file that the engine keeps for the user: certificate stores, key rings and temporary files. Whoever runs
/// it, root too, nothing is written to that user's own folder. Call it before a session is made. Returns the folder.
inline const char* vxKeepToFuzzFolder()
{
    // Plain characters, which no destructor takes away before the folder is removed at exit.
    static char folder[PATH_MAX] = {};
    if (folder[0] != '\0')
        return folder;
    const char* temporary = std::getenv("TMPDIR");
    const std::string name = std::string(temporary && *temporary ? temporary : "/tmp") + "/vxfuzz-XXXXXX";
    if (name.size() >= sizeof folder)
        std::abort();
    name.copy(folder, name.size());
    if (!mkdtemp(folder))
        std::abort();
    const auto lead = [](const char* variable, const char* file) {
        setenv(variable, (std::filesystem::path(folder) / file).c_str(), 1);
    };
    lead("HOME", "");
    lead("TMPDIR", "");
    lead("VX_OPENPGP_SECRET_RING", "secring.skr");
    lead("VX_OPENPGP_PUBLIC_RING", "pubring.pkr");
    for (const StoreTables& store : VX_DATABASE_STORES)
        lead(store.fileVariable, "certificates.db");
    std::atexit([] { std::filesystem::remove_all(folder); });
    return folder;
}

/// Writes the input to the file `name` of the fuzzer's folder, so that it is read as the program reads an archive on
/// disk, through the file streams and their buffers; returns its path.
inline VXString vxFuzzFile(std::span<const std::uint8_t> input, const char* name)
{
    const std::filesystem::path path = std::filesystem::path(vxKeepToFuzzFolder()) / name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(input.data(), 1, input.size(), file) != input.size() || std::fclose(file) != 0)
        std::abort();
    return VXString(path.c_str());
}

/// The session that the runs share, made once, in the fuzzer's own folder.
inline VXPtr<VXSession> vxStartFuzzing()
{
    vxKeepToFuzzFolder();
    vxInitLocale();
    return vxCreateSession();
}
