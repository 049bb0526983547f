/*
 * A thin layer over SQLite that turns error codes into SqlError. Db owns the connection and a
 * cache of compiled statements; prepare lends one out as a Stmt, which is bound, stepped and read,
 * then reset for its next use. Transaction wraps a group of such calls and rolls back unless
 * committed.
 */
#include "core/db.h"

#include <sqlite3.h>

namespace sim {

namespace {
[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    throw SqlError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}
} // namespace

Stmt::~Stmt()
{
    // A moved-from Stmt holds null and must leave the statement to its new owner. The reset ends
    // any open read, and clearing keeps old values out of the next use.
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

// Parameter indexes start at 1, while the column indexes of the readers start at 0.
Stmt &Stmt::bind(int index, int64_t value)
{
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

Stmt &Stmt::bind(int index, double value)
{
    if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

Stmt &Stmt::bind(int index, const std::string &value)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string may be passed.
    if (sqlite3_bind_text(stmt_, index, value.data(), int(value.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

Stmt &Stmt::bindNull(int index)
{
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

bool Stmt::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(db_, "step");
}

void Stmt::run()
{
    while (step()) {
    }
}

int64_t Stmt::i64(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}
double Stmt::real(int column) const
{
    return sqlite3_column_double(stmt_, column);
}
bool Stmt::isNull(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string Stmt::text(int column) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
    // SQL NULL reads as an empty string; use isNull to tell them apart. The byte count keeps
    // embedded zeros.
    return p ? std::string(p, size_t(sqlite3_column_bytes(stmt_, column))) : std::string();
}

Db::Db(const std::string &path)
{
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle, which holds the message and must be closed.
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqlError("cannot open " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // SQLite keeps this setting per connection, so it is set at every open.
    exec("PRAGMA foreign_keys=ON");
}

Db::~Db()
{
    // sqlite3_close refuses to close while statements remain, so they are finalized first.
    for (auto &entry : cache_)
        sqlite3_finalize(entry.second);
    sqlite3_close(db_);
}

Stmt Db::prepare(const char *sql)
{
    // The key is the pointer, not the text: pass string literals, never a reused buffer. Two live
    // Stmts from the same literal would share one cursor.
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK)
            fail(db_, sql);
        it = cache_.emplace(sql, stmt).first;
    }
    return Stmt(db_, it->second);
}

void Db::exec(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw SqlError(message);
    }
}

int64_t Db::lastInsertId() const
{
    return sqlite3_last_insert_rowid(db_);
}
int Db::changes() const
{
    return sqlite3_changes(db_);
}

int Db::userVersion()
{
    return int(scalar(0, "PRAGMA user_version"));
}

void Db::setUserVersion(int version)
{
    exec(("PRAGMA user_version=" + std::to_string(version)).c_str());
}

Transaction::Transaction(Db &db) : db_(db)
{
    // Takes the write lock at once, so a competing writer is met here and not midway through the
    // work.
    db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (!done_) {
        try {
            db_.exec("ROLLBACK");
        } catch (const SqlError &) {
        }
    }
}

void Transaction::commit()
{
    db_.exec("COMMIT");
    // Reached only if COMMIT succeeded; after a failure the destructor still rolls back.
    done_ = true;
}

} // namespace sim
