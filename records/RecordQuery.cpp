#include "records/RecordQuery.h"

#include "accounts/PlatformType.h"
#include "records/RecordSession.h"
#include "records/RecordsProtocol.h"
#include "shell/core/RandomCache.h"
#include "shell/core/ReplyDecoding.h"

#include <QDateTime>
#include <QDebug>
#include <QNetworkReply>
#include <QUrlQuery>

using namespace RecordsProtocol;

const QString RecordQuery::kNoAccount = QStringLiteral("此功能必须添加小号才能使用");

namespace {

QStringList cellsOf(RecordQuery::Kind kind, int type, const Record &r)
{
    const bool yyg = type == PlatformType::Yyg;
    if (kind == RecordQuery::Kind::Purchases && yyg)
        return {r.goodsId, r.period, r.goodsName, r.count, r.userName, r.price, r.time};
    if (yyg)
        return {r.goodsId, r.period, r.goodsName, r.count, r.price, r.time};
    return {r.goodsId, r.period, r.goodsName, r.count, r.luckyCode, r.time};
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

const char *const kQueryProperty = "recordQueryNumber";

} // namespace

RecordQuery::RecordQuery(Kind kind, QObject *parent) : QObject(parent), m_kind(kind)
{
    m_session = new RecordSession(this);
    connect(m_session, &RecordSession::finished, this, &RecordQuery::replyFinished);
}

RecordQuery::~RecordQuery() = default;

void RecordQuery::setType(int type)
{
    m_type = type;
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
    if (m_userId == 0) {
        emit notice(kNoAccount);
        return false;
    }
    m_session->updateCookie();
    ++m_queryNumber;
    m_rows.clear();
    emit cleared();
    m_limit = count;
    m_windowIndex = 0;
    if (m_type == PlatformType::Netease) {
        const QString token = m_session->neteaseToken();
        for (int page = 1; page <= pagesFor(count); ++page) {
            const qint64 t = RandomCache::seededNumber();
            const QNetworkRequest request = m_kind == Kind::Purchases
                                                ? neteasePurchasePage(page, m_userId, token, t)
                                                : neteaseWinPage(page, m_userId, token, t);
            send(request);
        }
    } else if (m_type == PlatformType::Yyg) {
        requestYygWindow(0);
    }
    return true;
}

void RecordQuery::requestYygWindow(int index)
{
    m_windowIndex = index;
    // "全部" walks windows of 20; a count asks one window of that size.
    const RecordWindow window = m_limit == 0 ? recordWindow(index) : RecordWindow{1, m_limit};
    const QNetworkRequest request = m_kind == Kind::Purchases
                                        ? yygPurchaseWindow(window, nowSeconds())
                                        : yygWinWindow(window, nowSeconds());
    send(request);
}

void RecordQuery::send(const QNetworkRequest &request)
{
    qDebug().noquote() << urlForLog(request.url());
    m_session->get(request)->setProperty(kQueryProperty, m_queryNumber);
}

bool RecordQuery::limitReached() const
{
    return m_limit > 0 && m_rows.size() >= m_limit;
}

void RecordQuery::addRows(const QVector<QStringList> &rows)
{
    for (const QStringList &cells : rows) {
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
                           << urlForLog(reply->url());
        m_session->resetNetwork();
        return;
    }
    m_session->updateCookie();
    const QString url = reply->url().toString();
    const QByteArray body = reply->readAll();
    const ReplyKind kind = route(url);
    const bool wanted =
        m_kind == Kind::Purchases
            ? (kind == ReplyKind::NeteasePurchases || kind == ReplyKind::YygPurchases)
            : (kind == ReplyKind::NeteaseWins || kind == ReplyKind::YygWins);
    if (!wanted)
        return;
    qDebug().noquote() << "result:" << Reply::forLog(body);
    RecordList list;
    switch (kind) {
    case ReplyKind::NeteasePurchases:
        list = readNeteasePurchases(body);
        break;
    case ReplyKind::YygPurchases:
        list = readYygPurchases(body);
        break;
    case ReplyKind::NeteaseWins:
        list = readNeteaseWins(body);
        break;
    default:
        list = readYygWins(body);
        break;
    }
    if (!list.usable)
        return;
    qDebug() << "read result success";
    QVector<QStringList> rows;
    for (const Record &record : list.records)
        rows.append(cellsOf(m_kind, m_type, record));
    addRows(rows);

    // "全部": the window after the one that just answered, as long as windows bring records.
    if (kind == ReplyKind::YygWins && m_limit == 0 && !list.records.isEmpty()) {
        const int first = QUrlQuery(reply->url()).queryItemValue(QStringLiteral("FIdx")).toInt();
        if (first == recordWindow(m_windowIndex).first)
            requestYygWindow(m_windowIndex + 1);
    }
}
