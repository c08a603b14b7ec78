#include "certs/database/SQLite2File.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <strings.h>
#include <utility>

namespace {

constexpr VXUINT32 kDamaged = VX_E_CERT_OPEN_STORE;

constexpr char kSignature[] = "** This file contains an SQLite 2.1 database **";
constexpr VXUINT32 kByteOrderMark = 0xDAE37528;
constexpr std::size_t kPageSize = 1024;
constexpr VXUINT32 kNoPage = 0;
/// A cell holds this much of its key and data; the rest lies in a chain of overflow pages.
constexpr std::size_t kMaxLocalPayload = 236;
/// Far more than a balanced tree of 2^32 pages has.
constexpr unsigned kMaxDepth = 64;

constexpr VXUINT32 kMasterPage = 2;
enum MasterColumn {
    kType,
    kName,
    kTableName,
    kRootPage,
    kStatement,
    kMasterColumns,
};

/// A row begins with the offset of each value and of its end: little-endian, and as wide as the row's size needs. The
/// offsets leave no gap, and every value is text that ends in its only zero byte, so a damaged row cannot pass for a
/// shorter one.
SQLite2File::Row parseRow(VXBytes data, std::size_t columnCount)
{
    const unsigned width = 1 + (data.size() > UINT8_MAX) + (data.size() > UINT16_MAX);
    ByteReader offsets(data, kDamaged);
    const auto nextOffset = [&] {
        std::size_t offset = 0;
        for (unsigned index = 0; index < width; ++index)
            offset |= std::size_t{offsets.u8()} << 8 * index;
        return offset;
    };

    SQLite2File::Row row(columnCount);
    std::size_t start = nextOffset();
    VX_RAISE_IF(start != (columnCount + 1) * width, kDamaged);
    for (std::optional<std::string>& value : row) {
        const std::size_t end = nextOffset();
        VX_RAISE_IF(end < start || end > data.size(), kDamaged);
        if (end > start) {
            const VXBytes text = data.subspan(start, end - start - 1);
            VX_RAISE_IF(data[end - 1] != 0 || std::ranges::find(text, 0) != text.end(), kDamaged);
            value.emplace(text.begin(), text.end());
        }
        start = end;
    }
    VX_RAISE_IF(start != data.size(), kDamaged);
    return row;
}

/// A row's number, which is the key of every cell of a table's tree.
constexpr std::size_t kRowKeySize = 4;

/// The first word of each definition in "CREATE TABLE name (definition, ...)".
std::vector<std::string> columnsOf(std::string_view statement)
{
    std::vector<std::string> columns;
    int depth = 0;
    bool nameEnded = true;
    for (const char character : statement) {
        depth += (character == '(') - (character == ')');
        if (depth == 1 && (character == '(' || character == ',')) {
            columns.emplace_back();
            nameEnded = false;
        } else if (!nameEnded && (std::isalnum(static_cast<VXBYTE>(character)) || character == '_')) {
            columns.back() += character;
        } else if (!nameEnded) {
            nameEnded = !columns.back().empty();
        }
    }
    return columns;
}

/// Whether `statement` is "CREATE TABLE name (...)", whatever the case and spacing, with the name bare or quoted.
bool namesTable(std::string_view statement, std::string_view name)
{
    std::string words;
    for (const char character : statement.substr(0, statement.find('('))) {
        if (!std::isspace(static_cast<VXBYTE>(character)))
            words += static_cast<char>(std::toupper(static_cast<VXBYTE>(character)));
        else if (!words.empty() && words.back() != ' ')
            words += ' ';
    }
    if (words.ends_with(' '))
        words.pop_back();
    constexpr std::string_view kCreate = "CREATE TABLE ";
    if (!words.starts_with(kCreate))
        return false;
    std::string_view written = std::string_view(words).substr(kCreate.size());
    constexpr std::string_view kQuotes[] = {"''", "\"\"", "[]", "``"};
    for (const std::string_view quotes : kQuotes) {
        if (written.size() >= 2 && written.front() == quotes[0] && written.back() == quotes[1])
            written = written.substr(1, written.size() - 2);
    }
    return written.size() == name.size() && strncasecmp(written.data(), name.data(), name.size()) == 0;
}

} // namespace

/// One pass over a tree, in which every cell of a table is a row. No page may come twice, which bounds time and memory;
/// the pages seen are kept in `seen`, so that several walks can share it and together account for the whole file.
class SQLite2File::TreeWalk {
public:
    /// Without `visit`, the cells are index entries, which are followed and not read.
    TreeWalk(const SQLite2File& file, std::vector<bool>& seen, std::size_t columnCount, const RowVisitor* visit)
        : m_file(file), m_columnCount(columnCount), m_visit(visit), m_seen(seen)
    {}

    void visitPage(VXUINT32 number, unsigned depth = 0)
    {
        if (number == kNoPage)
            return;
        VX_RAISE_IF(depth > kMaxDepth, kDamaged);
        const ByteReader page = enter(number);
        ByteReader header = page;
        const VXUINT32 rightChild = read<VXUINT32>(header);

        std::vector<bool> cellSeen(kPageSize);
        for (VXUINT16 offset = read<VXUINT16>(header); offset != 0;) {
            VX_RAISE_IF(offset >= kPageSize || cellSeen[offset], kDamaged);
            cellSeen[offset] = true;
            ByteReader cell = page;
            cell.skip(offset);
            offset = visitCell(cell, depth);
        }
        visitPage(rightChild, depth + 1);
    }

private:
    template <class Integer>
    Integer read(ByteReader& reader) const
    {
        return reader.integer<Integer>(m_file.m_littleEndian);
    }

    /// Pages are numbered from 1.
    ByteReader enter(VXUINT32 number)
    {
        VX_RAISE_IF(number == kNoPage || number > m_seen.size() || m_seen[number - 1], kDamaged);
        m_seen[number - 1] = true;
        return ByteReader(m_file.m_content.bytes().subspan((number - 1) * kPageSize, kPageSize), kDamaged);
    }

    /// Returns the offset of the next cell.
    VXUINT16 visitCell(ByteReader cell, unsigned depth)
    {
        const VXUINT32 leftChild = read<VXUINT32>(cell);
        std::size_t keySize = read<VXUINT16>(cell);
        const VXUINT16 next = read<VXUINT16>(cell);
        keySize |= std::size_t{cell.u8()} << 16;
        std::size_t dataSize = std::size_t{cell.u8()} << 16;
        dataSize |= read<VXUINT16>(cell);

        visitPage(leftChild, depth + 1);
        const VXBuffer payload = readPayload(cell, keySize + dataSize);
        if (m_visit) {
            VX_RAISE_IF(keySize != kRowKeySize, kDamaged);
            (*m_visit)(parseRow(payload.bytes().subspan(keySize), m_columnCount));
        }
        return next;
    }

    VXBuffer readPayload(ByteReader cell, std::size_t size)
    {
        VXBuffer payload(cell.bytes(std::min(size, kMaxLocalPayload)));
        for (VXUINT32 next = payload.size() < size ? read<VXUINT32>(cell) : kNoPage; payload.size() < size;) {
            ByteReader overflow = enter(next);
            next = read<VXUINT32>(overflow);
            payload.appendData(overflow.bytes(std::min(size - payload.size(), overflow.remaining())));
        }
        return payload;
    }

    const SQLite2File& m_file;
    const std::size_t m_columnCount;
    const RowVisitor* const m_visit;
    std::vector<bool>& m_seen;
};

SQLite2File::SQLite2File(VXBuffer content) : m_content(std::move(content))
{
    ByteReader header(m_content, kDamaged);
    VX_RAISE_IF(!std::ranges::equal(header.bytes(sizeof kSignature), vxBytes(kSignature, sizeof kSignature)), kDamaged);
    m_littleEndian = header.startsWith(kByteOrderMark);
    VX_RAISE_IF(!m_littleEndian && header.u32be() != kByteOrderMark, kDamaged);
    if (m_littleEndian)
        header.skip(sizeof kByteOrderMark);
    header.skip(sizeof(VXUINT32)); // the first free page
    m_freePages = header.integer<VXUINT32>(m_littleEndian);

    const RowVisitor noteObject = [this](const Row& row) { noteSchemaRow(row); };
    std::vector<bool> seen = unseenPages();
    TreeWalk(*this, seen, kMasterColumns, &noteObject).visitPage(kMasterPage);
    for (const VXUINT32 root : m_indexRoots)
        VX_RAISE_IF(root == kNoPage || root > seen.size(), kDamaged);
}

std::vector<bool> SQLite2File::unseenPages() const
{
    return std::vector<bool>(m_content.size() / kPageSize);
}

/// The schema names each table and index once, by itself, with the page where its tree begins.
void SQLite2File::noteSchemaRow(const Row& row)
{
    const auto rootOf = [&] {
        const std::string text = row[kRootPage].value_or("");
        VXUINT32 page = kNoPage;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page);
        VX_RAISE_IF(error != std::errc() || end != text.data() + text.size(), kDamaged);
        return page;
    };
    const std::string name = row[kName].value_or("");
    VX_RAISE_IF(name.empty(), kDamaged);
    if (row[kType] == "index") {
        m_indexRoots.push_back(rootOf());
        return;
    }
    const std::string statement = row[kStatement].value_or("");
    VX_RAISE_IF(row[kType] != "table" || row[kTableName] != name || !namesTable(statement, name), kDamaged);
    const bool added = m_tables.emplace(name, Table{rootOf(), columnsOf(statement)}).second;
    VX_RAISE_IF(!added, kDamaged);
}

void SQLite2File::checkWhole() const
{
    // Every page but the first belongs to the schema, a table, an index or the list of free pages.
    VX_RAISE_IF(m_content.size() % kPageSize != 0, kDamaged);
    std::vector<bool> seen = unseenPages();
    seen[0] = true;
    const RowVisitor ignore = [](const Row&) {};
    TreeWalk(*this, seen, kMasterColumns, &ignore).visitPage(kMasterPage);
    for (const auto& [name, table] : m_tables)
        TreeWalk(*this, seen, table.columns.size(), &ignore).visitPage(table.rootPage);
    for (const VXUINT32 root : m_indexRoots)
        TreeWalk(*this, seen, 0, nullptr).visitPage(root);
    VX_RAISE_IF(static_cast<std::size_t>(std::ranges::count(seen, false)) != m_freePages, kDamaged);
}

void SQLite2File::forEachRow(const std::string& table, const std::vector<std::string>& columns,
                             const RowVisitor& visit) const
{
    const auto found = m_tables.find(table);
    VX_RAISE_IF(found == m_tables.end() || found->second.rootPage == kNoPage, kDamaged);
    const std::vector<std::string>& stored = found->second.columns;

    std::vector<std::size_t> places;
    for (const std::string& wanted : columns) {
        const auto place = std::ranges::find_if(
            stored, [&](const auto& name) { return strcasecmp(name.c_str(), wanted.c_str()) == 0; });
        VX_RAISE_IF(place == stored.end(), kDamaged);
        places.push_back(place - stored.begin());
    }

    const RowVisitor pick = [&](const Row& row) {
        Row picked;
        for (const std::size_t place : places)
            picked.push_back(row[place]);
        visit(picked);
    };
    std::vector<bool> seen = unseenPages();
    TreeWalk(*this, seen, stored.size(), &pick).visitPage(found->second.rootPage);
}
