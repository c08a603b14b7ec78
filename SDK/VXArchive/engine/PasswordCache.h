#pragma once

#include <Arcavel/VXObject.h>

#include <vector>

/// The passwords that have opened something, oldest first, so that the user is asked for each only once.
/// They are masked, which keeps them out of plain sight in memory but protects against nobody. Not thread-safe.
class PasswordCache final : public VXInterface<PasswordCache, VX_IID_PASSWORD_CACHE> {
public:
    static VXPtr<PasswordCache> create();

    VXUINT32 getCount() const { return m_masked.size(); }
    /// `index` must be below the count.
    void getItem(VXUINT32 index, VXSimpleSecureBuffer& password) const;
    void addItem(const VXSimpleSecureBuffer& password);

private:
    std::vector<VXSimpleSecureBuffer> m_masked;
};
