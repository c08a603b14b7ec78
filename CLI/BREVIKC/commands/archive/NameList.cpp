/*
 * Writes a list of paths through one stream that open creates and write needs, with guard turning
 * a stream error into the end of the run, after a check for an interrupt.
 */
#include "BREVIKC/commands/archive/NameList.h"

#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/console/Print.h"

#include <Arcavel/VXFileStream.h>

template <class Work>
void NameList::guard(Work work)
{
    try {
        work();
    } catch (const VXException&) {
        stopIfAborted();
        failCommand(ERR_CANNOT_CREATE, m_fileName);
    }
}

void NameList::open()
{
    if (m_stream)
        return;
    // Text printed earlier must come out ahead of the names when both go to standard output.
    printFlush();
    guard([&] {
        m_stream = m_fileName == kStandardStream
                       ? vxCreateFileStreamFromHandle(stdout, VX_FILE_STREAM_NO_CLOSE)
                       : vxCreateFileStream(m_fileName, VX_OPEN_FOR_WRITE, VX_SHARE_NONE, VX_CREATE_ALWAYS);
    });
}

void NameList::write(const VXString& path)
{
    const std::string line = vxNarrow(path) + '\n';
    guard([&] { vxWriteFully(m_stream, line.data(), static_cast<VXUINT32>(line.size())); });
}

void NameList::close()
{
    if (m_stream)
        guard([&] { m_stream->close(); });
}
