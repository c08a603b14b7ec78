#include "model/KeyRingFile.h"

#include "fs/FileSystem.h"

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXSession.h>

#include <cstdlib>

namespace {

struct RingPlaces {
    VX_SESSION_PATH sessionPath;
    const char* variable;
    VXCSTR inUserFolder[2];
};

constexpr RingPlaces kSecretRing{
    VX_SESSION_PATH_PGP_SECRET_RING, "VX_OPENPGP_SECRET_RING", {L"/.pgp/secring.skr", L"/.gnupg/secring.gpg"}};
constexpr RingPlaces kPublicRing{
    VX_SESSION_PATH_PGP_PUBLIC_RING, "VX_OPENPGP_PUBLIC_RING", {L"/.pgp/pubring.pkr", L"/.gnupg/pubring.gpg"}};

VXStreamPtr tryToOpen(VXCSTR name)
{
    VXUINT32 status = VX_S_OK;
    return vxCreateFileStream(name, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING, &status);
}

} // namespace

VXStreamPtr vxOpenKeyRingFile(VXSession& session, VXUINT32 kind)
{
    const RingPlaces& places = kind == VX_STORE_MY ? kSecretRing : kPublicRing;
    VXString name = session.getPath(places.sessionPath);
    if (const char* variable = name.isEmpty() ? std::getenv(places.variable) : nullptr) {
        name = VXString(variable);
        session.setPath(name, places.sessionPath);
    }
    if (!name.isEmpty())
        return tryToOpen(name);

    VXString userFolder;
    if (!g_pFileSystem->getUserDirectory(userFolder))
        return {};
    for (const VXCSTR candidate : places.inUserFolder) {
        name = userFolder + candidate;
        if (VXStreamPtr ring = tryToOpen(name)) {
            session.setPath(name, places.sessionPath);
            return ring;
        }
    }
    return {};
}
