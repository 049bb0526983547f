#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace sim {

struct SqlError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A prepared statement borrowed from the connection's cache; it is reset when it goes
// out of scope. Values are always bound, never pasted into the SQL text.
class Stmt
{
public:
    Stmt(sqlite3 *db, sqlite3_stmt *stmt) : db_(db), stmt_(stmt) {}
    Stmt(const Stmt &) = delete;
    Stmt(Stmt &&other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }
    ~Stmt();

    Stmt &bind(int index, int64_t value);
    Stmt &bind(int index, int value) { return bind(index, int64_t(value)); }
    Stmt &bind(int index, double value);
    Stmt &bind(int index, const std::string &value);
    Stmt &bind(int index, const char *value) { return bind(index, std::string(value)); }
    Stmt &bindNull(int index);

    template <class... Args> Stmt &bindAll(const Args &...args)
    {
        int index = 0;
        (bind(++index, args), ...);
        return *this;
    }

    bool step(); // true while a row is available
    void run();  // steps to the end

    int64_t i64(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

private:
    sqlite3 *db_;
    sqlite3_stmt *stmt_;
};

class Db
{
public:
    explicit Db(const std::string &path);
    ~Db();
    Db(const Db &) = delete;

    Stmt prepare(const char *sql);
    void exec(const char *sql); // statements without parameters (schema, pragmas)

    template <class... Args> void run(const char *sql, const Args &...args)
    {
        prepare(sql).bindAll(args...).run();
    }

    // First column of the first row, or `fallback` when there is no row.
    template <class... Args> int64_t scalar(int64_t fallback, const char *sql, const Args &...args)
    {
        Stmt s = prepare(sql);
        s.bindAll(args...);
        return s.step() && !s.isNull(0) ? s.i64(0) : fallback;
    }

    int64_t lastInsertId() const;
    int changes() const;
    int userVersion();
    void setUserVersion(int version);

private:
    sqlite3 *db_ = nullptr;
    std::map<const char *, sqlite3_stmt *> cache_;
};

// BEGIN IMMEDIATE on construction, ROLLBACK unless commit() was reached.
class Transaction
{
public:
    explicit Transaction(Db &db);
    ~Transaction();
    void commit();

private:
    Db &db_;
    bool done_ = false;
};

} // namespace sim
