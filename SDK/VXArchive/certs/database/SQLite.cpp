/*
 * Wraps an SQLite connection and its prepared statements so that handles free themselves and a
 * failing result code becomes an exception in check(). A statement is prepared, has its parameters
 * bound in order and is then stepped. It refers to its connection and must be gone before it,
 * because sqlite3_close refuses to close while a statement is open.
 */
#include "certs/database/SQLite.h"

#include <Arcavel/VXFileException.h>

#include <sqlite3.h>

namespace {

constexpr int kBusyTimeoutMilliseconds = 60'000;

} // namespace

SQLiteConnection::SQLiteConnection(const VXString& fileName, VXUINT32 failureStatus)
    : m_fileName(fileName), m_failureStatus(failureStatus), m_handle(nullptr, sqlite3_close)
{
    // With a folder in front, no name is taken for a URI or for ":memory:".
    const std::string path = (fileName.startsWith(L'/') ? "" : "./") + vxNarrow(fileName);
    sqlite3* opened = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr);
    // Even a failed open usually yields a handle, so it is owned before the check: check() reads
    // the reason from it, and unwinding closes it.
    m_handle.reset(opened);
    check(result);
    check(sqlite3_busy_timeout(opened, kBusyTimeoutMilliseconds));
}

void SQLiteConnection::execute(const std::string& sql)
{
    check(sqlite3_exec(handle(), sql.c_str(), nullptr, nullptr, nullptr));
}

VXBOOL SQLiteConnection::hasTable(const std::string& name)
{
    return SQLiteStatement(*this, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", name)
        .step();
}

int SQLiteConnection::check(int result) const
{
    if (result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE)
        return result;
    const VXString reason(sqlite3_errmsg(handle()), VX_NPOS, VX_CP_UTF8);
    throw VXFileException(m_failureStatus, vxFormatErrorMessage(m_failureStatus, m_fileName, reason), m_fileName,
                          sqlite3_system_errno(handle()));
}

SQLiteStatement::SQLiteStatement(SQLiteConnection& connection, const std::string& sql)
    : m_connection(connection), m_handle(nullptr, sqlite3_finalize)
{
    sqlite3_stmt* prepared = nullptr;
    connection.check(
        sqlite3_prepare_v2(connection.handle(), sql.data(), static_cast<int>(sql.size()), &prepared, nullptr));
    m_handle.reset(prepared);
}

VXBOOL SQLiteStatement::step()
{
    return m_connection.check(sqlite3_step(m_handle.get())) == SQLITE_ROW;
}

VXINT64 SQLiteStatement::number(int column) const
{
    return sqlite3_column_int64(m_handle.get(), column);
}

VXBytes SQLiteStatement::bytes(int column) const
{
    // The blob is asked for first, because that call may convert the value, and the size must be
    // that of the result.
    const void* data = sqlite3_column_blob(m_handle.get(), column);
    return vxBytes(data, sqlite3_column_bytes(m_handle.get(), column));
}

void SQLiteStatement::bind(int index, VXINT64 number)
{
    m_connection.check(sqlite3_bind_int64(m_handle.get(), index, number));
}

void SQLiteStatement::bind(int index, const std::string& text)
{
    // An unbound parameter is NULL, and "= NULL" matches no row, so a search for an empty value
    // finds nothing. SQLITE_TRANSIENT makes SQLite copy the text, since a temporary argument can
    // be gone before step() runs.
    if (!text.empty())
        m_connection.check(
            sqlite3_bind_text64(m_handle.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void SQLiteStatement::bind(int index, VXBytes bytes)
{
    if (!bytes.empty())
        m_connection.check(sqlite3_bind_blob64(m_handle.get(), index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
}
