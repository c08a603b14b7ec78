#pragma once

#include <Arcavel/ByteReader.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

/// Reads the tables of a database file that SQLite 2 wrote, on a machine of either byte order. No library here can open
/// one. Any bytes are safe to give to it: damage raises VX_E_CERT_OPEN_STORE.
class SQLite2File {
public:
    /// Every value is text, or nothing for NULL.
    using Row = std::vector<std::optional<std::string>>;
    using RowVisitor = std::function<void(const Row&)>;

    /// Reads the list of tables.
    explicit SQLite2File(VXBuffer content);

    bool hasTable(const std::string& name) const { return m_tables.contains(name); }
    /// Visits the rows in their order, with the named columns (whatever their case) in the order given.
    void forEachRow(const std::string& table, const std::vector<std::string>& columns, const RowVisitor& visit) const;
    /// Raises unless every page of the file is in one tree, or free, and every tree can be walked: damage that leaves
    /// rows out of every walk shows here.
    void checkWhole() const;

private:
    class TreeWalk;

    struct Table {
        VXUINT32 rootPage;
        std::vector<std::string> columns;
    };

    std::vector<bool> unseenPages() const;
    void noteSchemaRow(const Row& row);

    VXBuffer m_content;
    bool m_littleEndian = false;
    VXUINT32 m_freePages = 0;
    std::map<std::string, Table> m_tables;
    std::vector<VXUINT32> m_indexRoots;
};
