#pragma once

#include <Arcavel/VXStream.h>
#include <Arcavel/VXString.h>

/// The file that ListFile names, or standard output for "-": one path a line, for all the archives of a run.
/// A failure to create or write it ends the run.
class NameList {
public:
    explicit NameList(VXString fileName) : m_fileName(std::move(fileName)) {}

    /// Creates the file, once.
    void open();
    void write(const VXString& path);
    /// Nothing when it was never opened.
    void close();

private:
    template <class Work>
    void guard(Work work);

    const VXString m_fileName;
    VXStreamPtr m_stream;
};
