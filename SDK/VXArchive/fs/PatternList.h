#pragma once

#include <Arcavel/VXFileMatch.h>

#include <string>
#include <unordered_map>
#include <vector>

/// The include or the exclude patterns of a filter, in the order in which they came. A list file can bring many
/// thousands of plain names, so those are looked up, and only real wildcards are tried one by one. Each pattern keeps a
/// mark of whether it has matched a name, so that a caller can tell which selected nothing.
class PatternList {
public:
    /// The patterns of a multi-string, which may be null.
    static std::vector<std::wstring> split(VXCSTR multiString);

    bool isEmpty() const { return m_multiString.empty(); }
    bool contains(std::wstring_view pattern) const { return m_known.contains(pattern); }
    /// Whether the pattern is in the list and has matched a name since it was added.
    bool hasMatched(std::wstring_view pattern) const;
    /// `pattern` must not be empty.
    void append(std::wstring_view pattern);
    /// Removes its first occurrence; false when there is none.
    bool remove(std::wstring_view pattern);

    /// Null when the list is empty.
    VXCSTR multiString() const { return isEmpty() ? nullptr : m_multiString.c_str(); }
    /// The characters of the multi-string with all its zeros; none when the list is empty.
    std::wstring_view characters() const { return {m_multiString.c_str(), isEmpty() ? 0 : m_multiString.size() + 1}; }

    /// Whether any pattern matches by the Unix rules, or by those of FileMatchPath.
    bool matchesName(VXCSTR name) const;
    bool matchesPath(VXCSTR path) const;

private:
    struct TextHash : std::hash<std::wstring_view> {
        using is_transparent = void;
    };

    std::wstring m_multiString; ///< its own terminator is the zero that ends the list
    /// Marks a pattern as matched. Several threads may match at once, so the mark is set atomically, and only once.
    void mark(std::size_t pattern) const;

    /// Each distinct pattern, with the index of its mark.
    std::unordered_map<std::wstring, std::size_t, TextHash, std::equal_to<>> m_known;
    std::vector<std::pair<std::wstring, std::size_t>> m_wildcards;
    std::vector<std::pair<FileMatchPath, std::size_t>> m_paths;
    mutable std::vector<char> m_matched;
};
