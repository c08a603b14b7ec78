#pragma once

#include <Arcavel/VXTypes.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

/// Standard output, standard error or a log file. Text is held back, so that a line costs one system call, or a block
/// of lines one while lines are held.
/// Failures to write do not stop the work; the first is kept for those whose work the text is.
class OutputFile {
public:
    /// One of the standard streams, which stays open.
    explicit OutputFile(std::FILE* stream, bool isLog = false);
    /// Creates or empties a log file; null when that fails.
    static std::shared_ptr<OutputFile> createLog(VXCSTR path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isLog() const { return m_isLog; }
    bool isTerminal() const { return m_isTerminal; }

    void append(std::string_view text) { m_pending += text; }
    /// Lets later text overwrite the last `bytes` bytes, which make up `characters` characters.
    void moveBack(std::size_t bytes, std::size_t characters);
    /// Flushes at once for a terminal, and otherwise when a line is complete, or while lines are held back when
    /// enough of them are or the first of them has waited a second.
    void flushIfDue();
    void flush();
    /// Whether complete lines for a file or a pipe are gathered into larger writes; a terminal gets each at once.
    void holdLines(bool on) { m_holdsLines = on; }
    bool holdsLines() const { return m_holdsLines; }
    /// The system's error number of the first write that failed; 0 while every one has succeeded.
    int writeError() const { return m_writeError; }

private:
    std::FILE* m_stream;
    bool m_isLog;
    bool m_isTerminal;
    bool m_holdsLines = false;
    int m_writeError = 0;
    std::string m_pending;
    /// When the oldest of the lines held back was complete.
    std::chrono::steady_clock::time_point m_heldSince;
};
