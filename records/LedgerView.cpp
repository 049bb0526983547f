/*
 * Reads purchase attempts from a ledger database and gives them back as display text, sums,
 * latency counts or CSV. Each reading method turns its filter into a WHERE clause with whereOf(),
 * binds the values in the order they were collected and runs the query on the connection the
 * constructor opened. exportCsv() goes through rows(), so the file holds the same texts as the
 * table. Queries handed out by rows() depend on that connection and must be gone before the view
 * is destroyed.
 */
#include "records/LedgerView.h"

#include "trend/LedgerStore.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QIODevice>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTimeZone>
#include <QVariant>

namespace {

// The offset from UTC is fixed, so every day has this length and a day's end is its start plus
// kDayMs.
const qint64 kDayMs = 24 * 3600 * 1000;
const int kChinaOffsetS = 8 * 3600;

// Connection names are shared by the whole process, so each view takes a new number for its own.
// The counter is atomic, which keeps the names apart even when views are made on different
// threads.
QAtomicInteger<quint64> g_views;

// Every text the table shows is made here, so the view, the totals and the CSV agree.
// Outcome and settlement are the ledger's numbers (LedgerAttempt).
const QString kColumns = QStringLiteral(
    "strftime('%Y-%m-%d %H:%M:%f', triggered_ms / 1000.0, 'unixepoch', '+8 hours'), "
    "goods_id, goods_name, period, quantity, "
    "CASE rule WHEN 0 THEN '手动' ELSE '规则' || rule || ' (' || rule_low || '-' || rule_high "
    "|| ')' END, "
    "CASE WHEN sold_at_trigger < 0 THEN '' ELSE sold_at_trigger END, "
    "CASE outcome WHEN 0 THEN '进行中' WHEN 1 THEN '成功' WHEN 2 THEN '被拒绝' "
    "WHEN 3 THEN '网络失败' WHEN 5 THEN '未触发' ELSE CASE settlement WHEN 1 THEN '结果未知 → "
    "已确认购买' "
    "WHEN 2 THEN '结果未知 → 确认未购买' ELSE '结果未知' END END, "
    "CASE WHEN outcome = 2 AND platform_state <> 0 THEN outcome_text || ' (' || platform_state "
    "|| ')' ELSE outcome_text END, "
    "CASE WHEN first_request_ms > 0 THEN first_request_ms - triggered_ms ELSE '' END, "
    "CASE WHEN outcome_ms > 0 AND first_request_ms > 0 THEN outcome_ms - first_request_ms "
    "ELSE '' END");

// The WHERE clause of a filter and its values, in order.
QString whereOf(const LedgerFilter &filter, QVariantList *values)
{
    // Each condition with a placeholder appends its value in the same step. The callers bind by
    // position, so a clause added without its value, or in another order, would shift the values
    // after it.
    QString where = QStringLiteral(" WHERE platform = ? AND account = ?");
    *values << filter.platform << filter.account;
    if (filter.day.isValid()) {
        where += QStringLiteral(" AND triggered_ms >= ? AND triggered_ms < ?");
        // The range is half open: an attempt at exactly the next midnight belongs to the next day
        // only.
        const qint64 start = LedgerView::dayStartMs(filter.day);
        *values << start << start + kDayMs;
    }
    if (filter.rulesOnly)
        where += QStringLiteral(" AND rule > 0");
    if (filter.outcome != LedgerFilter::Outcome::All) {
        where += QStringLiteral(" AND outcome = ?");
        // The filter's outcomes are mapped one by one, not cast, so the two enums need not share
        // their numbering. Unknown is the starting value that the last two cases leave alone; All
        // never gets here because of the test above. An attempt still in progress has no filter
        // entry of its own and is listed only under All.
        LedgerAttempt::Outcome outcome = LedgerAttempt::Outcome::Unknown;
        switch (filter.outcome) {
        case LedgerFilter::Outcome::Succeeded:
            outcome = LedgerAttempt::Outcome::Succeeded;
            break;
        case LedgerFilter::Outcome::Refused:
            outcome = LedgerAttempt::Outcome::Refused;
            break;
        case LedgerFilter::Outcome::TransportFailed:
            outcome = LedgerAttempt::Outcome::TransportFailed;
            break;
        case LedgerFilter::Outcome::Held:
            outcome = LedgerAttempt::Outcome::Held;
            break;
        case LedgerFilter::Outcome::Unknown:
        case LedgerFilter::Outcome::All:
            break;
        }
        *values << int(outcome);
    }
    return where;
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b,c becomes "a""b,c", while plain text passes unchanged.
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

// The order must match the expressions in kColumns, since the table captions and exportCsv() pair
// the two by index. A column added to one needs its partner in the other.
const QStringList LedgerView::kHeaders = {QStringLiteral("时间"),
                                          QStringLiteral("商品编号"),
                                          QStringLiteral("商品名称"),
                                          QStringLiteral("期号"),
                                          QStringLiteral("数量"),
                                          QStringLiteral("触发"),
                                          QStringLiteral("触发时已售"),
                                          QStringLiteral("结果"),
                                          QStringLiteral("说明"),
                                          QStringLiteral("触发→首个请求(毫秒)"),
                                          QStringLiteral("首个请求→结果(毫秒)")};

// No "<": the chart draws its axis captions as rich text.
const QStringList LedgerLatency::kBuckets = {
    QStringLiteral("0-10"),    QStringLiteral("10-50"),   QStringLiteral("50-100"),
    QStringLiteral("100-200"), QStringLiteral("200-500"), QStringLiteral("500-1000"),
    QStringLiteral("1-2秒"),   QStringLiteral("2-5秒"),   QStringLiteral("≥5秒")};
// Eight bounds for nine captions: the index of a bound is the index of its bucket, and the size,
// 8, is the index of the open last one. A bound is exclusive, so exactly 10 ms counts under
// "10-50".
const QVector<qint64> LedgerLatency::kUpTo = {10, 50, 100, 200, 500, 1000, 2000, 5000};

LedgerView::LedgerView(const QString &path)
    : m_connection(QStringLiteral("ledger-view-%1").arg(++g_views))
{
    m_open = LedgerStore::openConnection(path, m_connection);
}

// The handle from database() is a temporary that is gone by the end of the statement, so
// removeDatabase() does not find it in use. The argument false keeps the lookup from opening the
// connection again.
LedgerView::~LedgerView()
{
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

qint64 LedgerView::dayStartMs(const QDate &day)
{
    // The fixed offset makes the result independent of the computer's own time zone: midnight here
    // is 16:00 UTC of the day before.
    return QDateTime(day, QTime(0, 0), Qt::OffsetFromUTC, kChinaOffsetS).toMSecsSinceEpoch();
}

QSqlQuery LedgerView::rows(const LedgerFilter &filter) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    QVariantList values;
    const QString where = whereOf(filter, &values);
    // The id settles the order of attempts triggered in the same millisecond, so the table and the
    // export list them alike.
    query.prepare(QStringLiteral("SELECT %1 FROM attempts%2 ORDER BY triggered_ms DESC, id DESC")
                      .arg(kColumns, where));
    for (const QVariant &value : qAsConst(values))
        query.addBindValue(value);
    // A failed query is returned too, but inactive; exportCsv() tests for that.
    query.exec();
    return query;
}

// SUM over no rows is NULL, which COALESCE turns into 0, so an empty selection gives zeros with
// read set, while a failed query leaves read false. For example, a success of 2 shares, an unknown
// of 3 settled as bought and an unsettled unknown of 5, all at 1 yuan, give 3 attempts, 5 shares
// bought, 10 yuan spent and 1 unknown.
LedgerTotals LedgerView::totals(const LedgerFilter &filter) const
{
    LedgerTotals totals;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    QVariantList values;
    const QString where = whereOf(filter, &values);
    // A rule held back by a limit asked nothing: no attempt.
    query.prepare(
        QStringLiteral(
            "SELECT COALESCE(SUM(CASE WHEN outcome = 5 THEN 0 ELSE 1 END), 0), "
            "COALESCE(SUM(CASE WHEN outcome = 1 OR (outcome = 4 AND settlement = 1) "
            "THEN quantity ELSE 0 END), 0), "
            "COALESCE(SUM(CASE WHEN outcome = 1 OR (outcome = 4 AND settlement <> 2) "
            "THEN quantity * unit_yuan ELSE 0 END), 0), "
            "COALESCE(SUM(CASE WHEN outcome = 4 AND settlement = 0 THEN 1 ELSE 0 END), 0) "
            "FROM attempts%1")
            .arg(where));
    for (const QVariant &value : qAsConst(values))
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return totals;
    totals.read = true;
    totals.attempts = query.value(0).toLongLong();
    totals.sharesBought = query.value(1).toLongLong();
    totals.yuanSpent = query.value(2).toLongLong();
    totals.unknown = query.value(3).toLongLong();
    return totals;
}

LedgerLatency LedgerView::latency(const LedgerFilter &filter) const
{
    LedgerLatency latency;
    // The vectors get their full size before the query runs, so a failed query still returns one
    // zero per bucket.
    latency.toFirstRequest.fill(0, LedgerLatency::kBuckets.size());
    latency.toOutcome.fill(0, LedgerLatency::kBuckets.size());
    // Buckets counted by SQLite in one pass, so a long ledger never comes over; -1: the step
    // has not happened.
    auto bucketOf = [](const QString &duration, const QString &happened) {
        QString bucket = QStringLiteral("CASE WHEN %1 THEN").arg(happened);
        bucket += QStringLiteral(" CASE");
        // CASE takes the first branch that matches, so with rising bounds each branch needs only
        // its upper one. 35 ms fails "< 10", passes "< 50" and lands in bucket 1; 1200 ms lands in
        // bucket 6.
        for (int b = 0; b < LedgerLatency::kUpTo.size(); ++b)
            bucket += QStringLiteral(" WHEN %1 < %2 THEN %3")
                          .arg(duration)
                          .arg(LedgerLatency::kUpTo.at(b))
                          .arg(b);
        bucket += QStringLiteral(" ELSE %1 END ELSE -1 END").arg(LedgerLatency::kUpTo.size());
        return bucket;
    };
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    QVariantList values;
    const QString where = whereOf(filter, &values);
    // Each result row is one pair of buckets with its count, so the number of rows depends on the
    // buckets and not on the length of the ledger.
    query.prepare(QStringLiteral("SELECT %1 AS f, %2 AS o, COUNT(*) FROM attempts%3 GROUP BY f, o")
                      .arg(bucketOf(QStringLiteral("first_request_ms - triggered_ms"),
                                    QStringLiteral("first_request_ms > 0")),
                           bucketOf(QStringLiteral("outcome_ms - first_request_ms"),
                                    QStringLiteral("first_request_ms > 0 AND outcome_ms > 0")),
                           where));
    for (const QVariant &value : qAsConst(values))
        query.addBindValue(value);
    if (!query.exec())
        return latency;
    while (query.next()) {
        const int first = query.value(0).toInt();
        const int outcome = query.value(1).toInt();
        const int count = query.value(2).toInt();
        // The test drops the -1 of a step that has not happened. The two are checked apart, so an
        // attempt with a request but no outcome still counts in the first chart series.
        if (first >= 0 && first < latency.toFirstRequest.size())
            latency.toFirstRequest[first] += count;
        if (outcome >= 0 && outcome < latency.toOutcome.size())
            latency.toOutcome[outcome] += count;
    }
    return latency;
}

bool LedgerView::exportCsv(const LedgerFilter &filter, QIODevice *out) const
{
    QSqlQuery query = rows(filter);
    if (!query.isActive())
        return false;
    QString text;
    // The captions hold no comma, quote or line break, so they skip csvField(). A selection
    // without rows still gives this line.
    text += QStringList(kHeaders).join(QLatin1Char(',')) + QStringLiteral("\r\n");
    while (query.next()) {
        QStringList fields;
        for (int c = 0; c < kHeaders.size(); ++c)
            fields << csvField(query.value(c).toString());
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    // The byte-order mark has to be the first thing written. The text is built in full beforehand,
    // so a query that fails to start leaves the device untouched.
    return out->write("\xEF\xBB\xBF") == 3 && out->write(text.toUtf8()) >= 0;
}
