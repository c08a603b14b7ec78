#pragma once

#include <Arcavel/VXException.h>

#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

/// A connection to an SQLite 3 file that exists. It waits while other processes hold the file. Every failure raises
/// a VXFileException of `failureStatus`, with SQLite's reason. Not thread-safe.
class SQLiteConnection {
public:
    /// Read-only when the file may not be written.
    SQLiteConnection(const VXString& fileName, VXUINT32 failureStatus);

    /// Runs statements that have neither parameters nor results.
    void execute(const std::string& sql);
    VXBOOL hasTable(const std::string& name);

    /// Raises unless `result` is one of SQLite's successes, and returns it.
    int check(int result) const;
    sqlite3* handle() const { return m_handle.get(); }

private:
    VXString m_fileName;
    VXUINT32 m_failureStatus;
    /// Closing it takes back a transaction that was not committed.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> m_handle;
};

/// One statement with its parameters, which are numbers, texts or bytes; an empty text or no bytes stand for NULL.
class SQLiteStatement {
public:
    template <class... Parameters>
    SQLiteStatement(SQLiteConnection& connection, const std::string& sql, const Parameters&... parameters)
        : SQLiteStatement(connection, sql)
    {
        int index = 0;
        (bind(++index, parameters), ...);
    }
    SQLiteStatement(SQLiteConnection& connection, const std::string& sql);

    /// Runs up to the next row; false when there is none left.
    VXBOOL step();

    // Columns count from 0. The bytes are good until the next step.
    VXINT64 number(int column) const;
    VXBytes bytes(int column) const;

private:
    void bind(int index, VXINT64 number);
    void bind(int index, const std::string& text);
    void bind(int index, VXBytes bytes);

    SQLiteConnection& m_connection;
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> m_handle;
};
