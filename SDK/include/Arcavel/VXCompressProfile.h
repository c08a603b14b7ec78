#pragma once

#include <Arcavel/VXCompressMethod.h>
#include <Arcavel/VXObjectIterator.h>

class VXItemFilter;
class VXStat;

/// One rule of a compression profile: files that pass the item filter get the method.
class VXCompressFilter : public VXInterface<VXCompressFilter, VX_IID_COMPRESS_FILTER, VXPersistentObject> {
public:
    virtual const VXCompressMethod& getCompressMethod() const = 0;
    virtual void setCompressMethod(const VXCompressMethod& method) = 0;
    void setCompressMethod(VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options)
    {
        setCompressMethod(VXCompressMethod(method, level, options));
    }

    /// Never null.
    virtual VXItemFilter* getItemFilter() const = 0;
    /// Null stands for a new, empty item filter.
    virtual void setItemFilter(VXItemFilter* filter) = 0;
};

/// A named list of rules that picks a compression method for each file. Not locked: fill it in, then only read it.
class VXCompressProfile : public VXInterface<VXCompressProfile, VX_IID_COMPRESS_PROFILE, VXPersistentObject> {
public:
    /// The texts are null until they are set.
    virtual VXCSTR getName() const = 0;
    virtual void setName(VXCSTR name) = 0;
    virtual VXCSTR getDescription() const = 0;
    virtual void setDescription(VXCSTR description) = 0;

    /// The method of files that match no rule.
    virtual const VXCompressMethod& getCompressMethod() const = 0;
    virtual void setCompressMethod(const VXCompressMethod& method) = 0;

    /// The method of the first rule that `stat` matches, else the default.
    virtual const VXCompressMethod& getCompressMethod(const VXStat& stat) const = 0;

    virtual void addFilter(VXCompressFilter* filter) = 0;
    /// A snapshot of the rules, in the order of adding.
    virtual VXPtr<VXObjectIterator<VXPtr<VXCompressFilter>>> getFilterIterator() const = 0;
    virtual void clearFilterList() = 0;
};

/// A rule for Deflate over `filter`, or over a new, empty item filter when that is null.
VXPtr<VXCompressFilter> vxCreateCompressFilter(VXItemFilter* filter);

/// A nameless profile without rules whose default is Deflate.
VXPtr<VXCompressProfile> vxCreateCompressProfile();
