/*
 * Fetches a sub-account's purchases or wins window by window and emits them as rows of text.
 * start() opens a new query number and asks for window 0; each request carries that number, and
 * replyFinished() ignores replies with another one. Usable records become cells in the platform's
 * column order, addRows() emits them up to the limit, and the source decides whether a further
 * window follows. User id and type must be set before start().
 */
#include "records/RecordQuery.h"

#include "accounts/PlatformSession.h"
#include "records/RecordsProtocol.h"
#include "shell/core/LogMask.h"
#include "shell/core/ReplyDecoding.h"

#include <QDebug>
#include <QNetworkReply>

#include <algorithm>

using namespace RecordsProtocol;

const QString RecordQuery::kNoAccount = QStringLiteral("此功能必须添加小号才能使用");

namespace {

// The cell is a pointer to a member of Record, so one table serves both headers and cells, and a
// new column needs just one entry here.
struct ColumnShape
{
    RecordColumn column;
    QString header;
    QString Record::*cell;
};

// Each column's caption and the record field it shows.
const QVector<ColumnShape> &columnShapes()
{
    using C = RecordColumn;
    static const QVector<ColumnShape> shapes = {
        {C::GoodsId, QStringLiteral("商品编号"), &Record::goodsId},
        {C::Period, QStringLiteral("期号"), &Record::period},
        {C::GoodsName, QStringLiteral("商品名称"), &Record::goodsName},
        {C::Count, QStringLiteral("购买人次"), &Record::count},
        {C::LuckyCode, QStringLiteral("开奖号码"), &Record::luckyCode},
        {C::Winner, QStringLiteral("中奖人"), &Record::userName},
        {C::Price, QStringLiteral("价值"), &Record::price},
        {C::Time, QStringLiteral("揭晓时间"), &Record::time},
    };
    return shapes;
}

// The result is dereferenced without a test for the end, so every RecordColumn that a platform
// lists needs an entry in columnShapes(). The reference stays valid because the table is static.
const ColumnShape &shapeOf(RecordColumn column)
{
    const QVector<ColumnShape> &shapes = columnShapes();
    return *std::find_if(shapes.cbegin(), shapes.cend(),
                         [column](const ColumnShape &shape) { return shape.column == column; });
}

// Walks the same column list that the tab builds its headers from. With the columns GoodsId and
// Count, a record gives its goodsId and then its count.
QStringList cellsOf(RecordQuery::Kind kind, Platform platform, const Record &r)
{
    const PlatformInfo &info = platformInfo(platform);
    QStringList cells;
    for (RecordColumn column :
         (kind == RecordQuery::Kind::Purchases ? info.purchases : info.wins).columns)
        cells << r.*shapeOf(column).cell;
    return cells;
}

// Name of the dynamic property that ties a reply to the query that sent it.
const char *const kQueryProperty = "recordQueryNumber";

} // namespace

RecordQuery::RecordQuery(Kind kind, QObject *parent) : QObject(parent), m_kind(kind)
{
    m_session = new PlatformSession(this);
    connect(m_session, &PlatformSession::finished, this, &RecordQuery::replyFinished);
}

RecordQuery::~RecordQuery() = default;

QString RecordQuery::header(RecordColumn column)
{
    return shapeOf(column).header;
}

void RecordQuery::setType(int type)
{
    m_platform = platformFromType(type);
    m_source = m_platform ? RecordSource::of(*m_platform) : nullptr;
}

void RecordQuery::setUserID(int uid)
{
    m_userId = uid;
}

void RecordQuery::setCookieSource(const CookieSource &source)
{
    m_session->setCookieSource(source);
}

bool RecordQuery::start(int count)
{
    // Checked before the source, so a missing sub-account is always explained by the notice; a
    // missing platform is refused silently.
    if (m_userId == 0) {
        emit notice(kNoAccount);
        return false;
    }
    if (!m_source)
        return false;
    m_session->reloadCookies();
    // Raising the number makes every reply still under way a stranger to the new query, so nothing
    // needs to be aborted.
    ++m_queryNumber;
    m_rows.clear();
    emit cleared();
    // Must be set before requestWindow(), which passes it to the source.
    m_limit = count;
    requestWindow(0);
    return true;
}

void RecordQuery::requestWindow(int index)
{
    // Kept because replyFinished() needs the index to ask for the window after it.
    m_windowIndex = index;
    for (const QNetworkRequest &request :
         m_source->window(m_kind, m_limit, index, m_userId, *m_session))
        send(request);
}

void RecordQuery::send(const QNetworkRequest &request)
{
    qDebug().noquote() << LogMask::urlForLog(request.url());
    // The number is attached as soon as the request exists, so that replyFinished() finds it; a
    // reply without it would read as 0.
    m_session->get(request)->setProperty(kQueryProperty, m_queryNumber);
}

bool RecordQuery::limitReached() const
{
    // A limit of 0 or less means no limit.
    return m_limit > 0 && m_rows.size() >= m_limit;
}

void RecordQuery::addRows(const QVector<QStringList> &rows)
{
    for (const QStringList &cells : rows) {
        // Tested before each row, so a window may be cut in the middle: with a limit of 30 and 28
        // rows present, 5 new rows add only 2.
        if (limitReached())
            return;
        m_rows.append(cells);
        emit rowAdded(cells);
    }
}

void RecordQuery::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    // An earlier query's reply, even a failed one, must touch neither the rows nor the
    // network the current query waits on.
    if (reply->property(kQueryProperty).toULongLong() != m_queryNumber)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << "RecordQuery network error" << reply->error()
                           << LogMask::urlForLog(reply->url());
        // A failure ends the query: no further window is asked for, and the rows already emitted
        // stay.
        m_session->resetNetwork();
        return;
    }
    m_session->reloadCookies();
    const QString url = reply->url().toString();
    const QByteArray body = reply->readAll();
    // The reply's address tells what it lists; one that does not list this query's kind is not
    // parsed.
    if (!m_source || !m_source->lists(m_kind, m_source->route(url)))
        return;
    qDebug().noquote() << "result:" << Reply::forLog(body);
    const RecordList list = m_source->read(m_kind, body);
    if (!list.usable)
        return;
    qDebug() << "read result success";
    QVector<QStringList> rows;
    if (!m_platform)
        return;
    for (const Record &record : list.records)
        rows.append(cellsOf(m_kind, *m_platform, record));
    addRows(rows);

    // "全部": the window after the one that just answered, as long as windows bring records.
    if (!list.records.isEmpty() && m_source->goesOn(m_kind, m_limit, m_windowIndex, reply->url()))
        requestWindow(m_windowIndex + 1);
}
