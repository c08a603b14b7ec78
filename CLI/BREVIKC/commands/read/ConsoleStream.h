#pragma once

#include "BREVIKC/RunState.h"
#include "streams/FilteredStream.h"

/// Lets one item after another be written to the same stream: closing it only flushes. Once the run is being aborted,
/// reading and writing raise VX_E_ABORT.
class ConsoleStream final : public FilteredStream {
public:
    using FilteredStream::FilteredStream;

    VXUINT32 read(void* buffer, VXUINT32 size) override { return unlessAborted().read(buffer, size); }
    VXUINT32 write(const void* buffer, VXUINT32 size) override { return unlessAborted().write(buffer, size); }
    void close() override { flush(); }

private:
    VXStream& unlessAborted() const
    {
        VX_RAISE_IF(g_abort, VX_E_ABORT);
        return inner();
    }
};
