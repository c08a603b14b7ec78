#pragma once

#include <Arcavel/VXDate.h>
#include <Arcavel/VXString.h>

#include <optional>

/// Fills the tokens of a name template, such as "{yyyy}-{mm}-{dd}/{archivename}".
class VXDateText {
public:
    /// Fixes the moment that the date and time tokens show, in local time. Until then they give empty texts.
    void init(const VXDate& date);

    /// Replaces the tokens in `name`. The job identifier and the archive's path may be null.
    VXString& makeName(VXString& name, VXCSTR id, VXCSTR archivePath) const;

private:
    std::optional<std::tm> m_time;
};
