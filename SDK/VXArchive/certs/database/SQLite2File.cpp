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

/// A row begins with the offset of each value and of its end: little-endian, and as wide as the row's size needs.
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
    for (std::optional<std::string>& value : row) {
        const std::size_t end = nextOffset();
        VX_RAISE_IF(end < start || end > data.size(), kDamaged);
        if (end > start)
            value.emplace(&data[start], &data[end - 1]);
        start = end;
    }
    return row;
}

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

} // namespace

/// One pass over a table's tree, in which every cell is a row. No page may come twice, which bounds time and memory.
class SQLite2File::TreeWalk {
public:
    TreeWalk(const SQLite2File& file, std::size_t columnCount, const RowVisitor& visit)
        : m_file(file), m_columnCount(columnCount), m_visit(visit), m_seen(file.m_content.size() / kPageSize)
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
        m_visit(parseRow(readPayload(cell, keySize + dataSize).bytes().subspan(keySize), m_columnCount));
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
    const RowVisitor& m_visit;
    std::vector<bool> m_seen;
};

SQLite2File::SQLite2File(VXBuffer content) : m_content(std::move(content))
{
    ByteReader header(m_content, kDamaged);
    VX_RAISE_IF(!std::ranges::equal(header.bytes(sizeof kSignature), vxBytes(kSignature, sizeof kSignature)), kDamaged);
    m_littleEndian = header.startsWith(kByteOrderMark);
    VX_RAISE_IF(!m_littleEndian && header.u32be() != kByteOrderMark, kDamaged);

    const RowVisitor noteTable = [this](const Row& row) {
        if (row[kType] != "table")
            return;
        const std::string page = row[kRootPage].value_or("");
        Table table{kNoPage, columnsOf(row[kStatement].value_or(""))};
        std::from_chars(page.data(), page.data() + page.size(), table.rootPage);
        m_tables.emplace(row[kTableName].value_or(""), std::move(table));
    };
    TreeWalk(*this, kMasterColumns, noteTable).visitPage(kMasterPage);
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
    TreeWalk(*this, stored.size(), pick).visitPage(found->second.rootPage);
}
