/*
 * Builds and upgrades the SQLite schema and empties it on request. The constructor opens the
 * database and migrates it before anyone can use the object; the file's user version records how
 * many entries of the migration list it has received. The schema enforces rules of its own: a
 * partial unique index allows one period in state 0 per goods, so the current period must leave
 * that state before the next is inserted. Migration and wiping take the same recursive mutex as
 * locked().
 */
#include "core/store.h"

namespace sim {

namespace {

// Each entry upgrades the schema by one version; a new version appends an entry.
const char *const migrations[] = {
    R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE goods(
    id INTEGER PRIMARY KEY,
    platform INTEGER NOT NULL,
    name TEXT NOT NULL,
    price INTEGER NOT NULL,
    unit INTEGER NOT NULL,
    total INTEGER NOT NULL,
    fill_seconds INTEGER NOT NULL,
    next_period INTEGER NOT NULL);
CREATE TABLE platform_users(
    id INTEGER PRIMARY KEY,
    platform INTEGER NOT NULL,
    uid INTEGER NOT NULL,
    userweb INTEGER NOT NULL,
    account TEXT,
    pwd_hash TEXT,
    nickname TEXT NOT NULL,
    avatar TEXT NOT NULL DEFAULT '',
    balance_cents INTEGER NOT NULL DEFAULT 0,
    red_packets INTEGER NOT NULL DEFAULT 0,
    points INTEGER NOT NULL DEFAULT 0,
    needs_challenge INTEGER NOT NULL DEFAULT 0,
    is_bot INTEGER NOT NULL DEFAULT 1,
    UNIQUE(platform, uid));
CREATE UNIQUE INDEX platform_users_account ON platform_users(platform, account)
    WHERE account IS NOT NULL;
CREATE TABLE periods(
    id INTEGER PRIMARY KEY,
    platform INTEGER NOT NULL,
    goods_id INTEGER NOT NULL REFERENCES goods(id),
    period INTEGER NOT NULL,
    code_id INTEGER NOT NULL,
    total INTEGER NOT NULL,
    sold INTEGER NOT NULL DEFAULT 0,
    state INTEGER NOT NULL DEFAULT 0,
    started_ms INTEGER NOT NULL,
    soldout_ms INTEGER,
    draw_at_ms INTEGER,
    lucky_pos INTEGER NOT NULL DEFAULT 0,
    lucky_code INTEGER NOT NULL DEFAULT 0,
    code_mul INTEGER NOT NULL,
    code_add INTEGER NOT NULL,
    winner_id INTEGER REFERENCES platform_users(id),
    winner_count INTEGER NOT NULL DEFAULT 0,
    UNIQUE(platform, code_id));
CREATE INDEX periods_goods ON periods(goods_id, period);
CREATE UNIQUE INDEX periods_on_sale ON periods(goods_id) WHERE state = 0;
CREATE INDEX periods_drawing ON periods(state, draw_at_ms);
CREATE INDEX periods_winner ON periods(winner_id);
CREATE TABLE purchases(
    id INTEGER PRIMARY KEY,
    period_id INTEGER NOT NULL REFERENCES periods(id),
    user_id INTEGER NOT NULL REFERENCES platform_users(id),
    first_pos INTEGER NOT NULL,
    count INTEGER NOT NULL,
    bought_ms INTEGER NOT NULL);
CREATE INDEX purchases_period ON purchases(period_id, first_pos);
CREATE INDEX purchases_user ON purchases(user_id, bought_ms);
CREATE TABLE vendor_users(
    id INTEGER PRIMARY KEY,
    mobile TEXT NOT NULL UNIQUE,
    pwd_hash TEXT NOT NULL,
    nickname TEXT NOT NULL DEFAULT '',
    qq TEXT NOT NULL DEFAULT '',
    oauth_bound INTEGER NOT NULL DEFAULT 0,
    created_ms INTEGER NOT NULL);
CREATE TABLE vendor_tokens(
    token_hash TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES vendor_users(id) ON DELETE CASCADE,
    expires_ms INTEGER NOT NULL);
CREATE TABLE vendor_subaccounts(
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES vendor_users(id) ON DELETE CASCADE,
    type INTEGER NOT NULL,
    account TEXT NOT NULL,
    pwd_box TEXT NOT NULL,
    uid TEXT NOT NULL DEFAULT '',
    nickname TEXT NOT NULL DEFAULT '',
    avatar TEXT NOT NULL DEFAULT '',
    userweb INTEGER NOT NULL DEFAULT 0,
    UNIQUE(user_id, type, account));
CREATE TABLE sale_prices(
    user_id INTEGER NOT NULL REFERENCES vendor_users(id) ON DELETE CASCADE,
    type INTEGER NOT NULL,
    info TEXT NOT NULL,
    PRIMARY KEY(user_id, type));
CREATE TABLE sms_codes(
    id INTEGER PRIMARY KEY,
    mobile TEXT NOT NULL,
    code TEXT NOT NULL,
    purpose TEXT NOT NULL,
    sent_ms INTEGER NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0,
    used INTEGER NOT NULL DEFAULT 0);
CREATE INDEX sms_codes_mobile ON sms_codes(mobile, sent_ms);
CREATE TABLE oauth_sessions(
    sid TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    state INTEGER NOT NULL DEFAULT 0,
    user_id INTEGER,
    created_ms INTEGER NOT NULL);
CREATE TABLE notices(
    id INTEGER PRIMARY KEY,
    title TEXT NOT NULL,
    type INTEGER NOT NULL,
    body TEXT NOT NULL);
)sql",
};

// The number of entries is the version: one entry means schema 1. Databases that already have an
// entry skip it, so changing or reordering an existing entry wouldn't reach them and would leave
// two different schemas under one number.
const int schemaVersion = int(sizeof migrations / sizeof migrations[0]);

} // namespace

// An exception from opening or migrating leaves no Store behind, so callers can't reach a
// half-upgraded schema through one.
Store::Store(const std::string &path) : db_(path)
{
    migrate();
}

void Store::migrate()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    int version = db_.userVersion();
    // There are no downgrade steps, and this code can't know what a later schema changed, so it
    // refuses the file instead of working on it.
    if (version > schemaVersion)
        throw SqlError("the data folder was written by a newer Mirasim (schema " +
                       std::to_string(version) + ")");
    // The stored version is also the index of the next entry to run. A new file reports 0, runs
    // entry 0 and is stored as 1; a file already at the current version skips the loop.
    while (version < schemaVersion) {
        // One transaction per step ties the script to its version number. If they were committed
        // separately, an interruption between them would make the next start run CREATE TABLE on
        // tables that already exist.
        Transaction tx(db_);
        db_.exec(migrations[version]);
        ++version;
        db_.setUserVersion(version);
        tx.commit();
    }
}

// Deletes the rows but keeps the tables, indexes and user version, so no migration is needed
// afterwards. The meta rows go too, and whatever is expected there must be written again.
void Store::wipe()
{
    // Held for the whole wipe, so work passed to locked() on other threads sees the data either
    // before it or after it. The mutex is recursive, so a thread already inside locked() can call
    // this without blocking itself.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    {
        Transaction tx(db_);
        // Postpones foreign key checks to the commit, when all the tables are empty. SQLite resets
        // this setting when a transaction ends, so it has to be issued inside this one.
        db_.exec("PRAGMA defer_foreign_keys=ON");
        // Names every table of the schema, with referencing tables before those they refer to,
        // such as purchases before periods. A migration that adds a table must add it here, or its
        // rows survive a reset.
        for (const char *table :
             {"purchases", "periods", "platform_users", "goods", "vendor_tokens",
              "vendor_subaccounts", "sale_prices", "vendor_users", "sms_codes", "oauth_sessions",
              "notices", "meta"}) {
            // Table names can't be bound as SQL parameters, so they are joined in from the fixed
            // list above.
            db_.exec((std::string("DELETE FROM ") + table).c_str());
        }
        tx.commit();
    }
}

} // namespace sim
