/*
 * Gathers text in m_pending and hands it to a C stream in larger writes, at moments that depend on
 * whether the stream is a terminal and whether lines are held. Moving back edits a log in place by
 * seeking, and elsewhere sends backspaces.
 */
#include "BREVIKC/console/OutputFile.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/console/LocalText.h"
#include "fs/FileSystem.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

OutputFile::OutputFile(std::FILE* stream, bool isLog)
    : m_stream(stream), m_isLog(isLog), m_isTerminal(isatty(fileno(stream)))
{}

std::shared_ptr<OutputFile> OutputFile::createLog(VXCSTR path)
{
    std::FILE* stream = nullptr;
    if (FileSystem::openFile(&stream, path, VX_OPEN_FOR_WRITE, VX_SHARE_READ, VX_CREATE_ALWAYS, 0, nullptr) != VX_S_OK)
        return nullptr;
    return std::make_shared<OutputFile>(stream, true);
}

OutputFile::~OutputFile()
{
    flush();
    if (m_isLog)
        FileSystem::closeFile(m_stream);
}

void OutputFile::moveBack(std::size_t bytes, std::size_t characters)
{
    if (m_isLog) {
        // The stream's position leaves out pending text until that is flushed. The step back stops
        // at the start of the file: 5 bytes at position 3 move to 0. If seeking fails, backspaces
        // are added instead.
        flush();
        const off_t position = ftello(m_stream);
        if (position >= 0 && fseeko(m_stream, -std::min<off_t>(position, bytes), SEEK_CUR) == 0)
            return;
    }
    m_pending.append(characters, kBackSpace);
}

void OutputFile::flushIfDue()
{
    if (m_isTerminal || !m_holdsLines) {
        if (m_isTerminal || m_pending.find('\n') != std::string::npos)
            flush();
        return;
    }
    // Someone who follows a long run in the file still sees each line within about a second.
    constexpr std::size_t kHeldBytes = 64 * 1024;
    constexpr std::chrono::seconds kLongestHold{1};
    if (m_pending.size() >= kHeldBytes) {
        flush();
        return;
    }
    // The clock is read once a line, when one is complete.
    if (m_pending.empty() || m_pending.back() != '\n')
        return;
    // No timer runs: the first complete line starts the clock, and a later one that ends at least
    // a second on triggers the flush.
    const auto now = std::chrono::steady_clock::now();
    if (m_heldSince == std::chrono::steady_clock::time_point())
        m_heldSince = now;
    else if (now - m_heldSince >= kLongestHold)
        flush();
}

void OutputFile::flush()
{
    if (m_pending.empty())
        return;
    // Cleared so that a stale error number is not taken for this write's. The text is dropped
    // below even on failure, and is not tried again.
    errno = 0;
    const bool written = std::fwrite(m_pending.data(), 1, m_pending.size(), m_stream) == m_pending.size();
    if ((std::fflush(m_stream) != 0 || !written) && m_writeError == 0)
        m_writeError = errno != 0 ? errno : EIO;
    if (errno == EPIPE)
        noteStopCause(StopCause::outputClosed);
    m_pending.clear();
    m_heldSince = {};
}
