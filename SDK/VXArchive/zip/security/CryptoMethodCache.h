#pragma once

#include "zip/security/CryptoMethod.h"

#include <Arcavel/VXArchiveContext.h>

/// The methods whose master keys an operation has already made or opened, oldest first.
class CryptoMethodCache final : public VXInterface<CryptoMethodCache, VX_IID_CRYPTO_METHOD_CACHE> {
public:
    struct Entry {
        CryptoMethodPtr method;
        VXCertificateList recipients;
        VXUINT32 requestedFlags = 0; ///< Those of the method may differ, by the keys that were supplied.
    };

    std::vector<Entry> entries;
};

/// The object that `context` keeps under `name`, made on first need. Without a context it is always a new one.
template <class Cache>
VXPtr<Cache> vxSharedCache(VXArchiveContext* context, VXCSTR name)
{
    VXPtr<Cache> cache = context ? vx_qi<Cache>(context->getObject(name)) : nullptr;
    if (!cache) {
        cache = vxMake<Cache>();
        if (context)
            context->setObject(name, cache);
    }
    return cache;
}
