/*
 * Totals a sub-account's purchases over a range by chaining page requests through one session.
 * start() resets the ledger and asks for page 1; replyFinished() adds the page's records and asks
 * for the next, until an empty page leads to finish(). The sale prices come through the same
 * session and the same slot, told apart by the reply's route. m_running decides whether a page
 * reply still counts, so it changes before the signals that announce the change.
 */
#include "records/ProfitRun.h"

#include "accounts/Platform.h"
#include "accounts/PlatformSession.h"
#include "records/RecordQuery.h"
#include "records/RecordsProtocol.h"
#include "shell/core/LogMask.h"
#include "shell/core/ReplyDecoding.h"

#include <QDebug>
#include <QNetworkReply>

using namespace RecordsProtocol;

namespace {

const QString kNetworkFailed = QStringLiteral("网络错误，统计已中止，请稍后重试");
const QString kUnusableReply = QStringLiteral("平台返回的数据无法识别，统计已中止");

} // namespace

// The session is a child of the run and is deleted with it. Its one finished signal serves both
// price and page replies.
ProfitRun::ProfitRun(QObject *parent) : QObject(parent)
{
    // Finished tables travel through queued connections and signal spies.
    qRegisterMetaType<QVector<ProfitRow>>();
    m_session = new PlatformSession(this);
    connect(m_session, &PlatformSession::finished, this, &ProfitRun::replyFinished);
}

ProfitRun::~ProfitRun() = default;

// The flag is set before the anonymous check, so an anonymous context also uses up the one setup.
// The platform and token go in before requestSalePrices(), which builds its body from both.
void ProfitRun::setup(const DashboardContext &context)
{
    if (m_setUp)
        return;
    m_setUp = true;
    setType(context.platform);
    setCookieSource(context.cookies);
    setToken(context.token);
    setUserID(context.userId);
    if (context.anonymous)
        return;
    setUserName(context.nickname);
    requestSalePrices();
}

// m_source follows m_platform: an unknown type leaves both empty, and then start() and
// requestSalePrices() do nothing.
void ProfitRun::setType(int type)
{
    m_platform = platformFromType(type);
    m_source = m_platform ? RecordSource::of(*m_platform) : nullptr;
}

void ProfitRun::setUserID(int uid)
{
    m_userId = uid;
}

void ProfitRun::setCookieSource(const CookieSource &source)
{
    m_session->setCookieSource(source);
}

// The token is registered with the log mask as soon as it is known, because requestSalePrices()
// logs a body built with it.
void ProfitRun::setToken(const QString &token)
{
    m_token = token;
    LogMask::registerSecret(token);
}

void ProfitRun::setUserName(const QString &name)
{
    m_userName = name;
    qDebug().noquote() << "m_username:" << name;
}

void ProfitRun::requestSalePrices()
{
    if (!m_platform)
        return;
    const QByteArray body = salePriceReadBody(*m_platform, m_token);
    qDebug().noquote() << Reply::forLog(body);
    m_session->post(salePriceRequest(), body);
}

// The new prices must be in place before the run, since finish() values the totals with
// m_salePrices. They stay adopted even when start() refuses.
void ProfitRun::applyPriceTable(const QJsonObject &table, int range)
{
    m_salePrices = table;
    emit salePricesChanged();
    start(range);
}

// The account is checked before the platform, so a user without a sub-account gets the notice even
// when no platform is set. Restarting during a run goes through stop(), so listeners see failed()
// for the old run and then started() for the new one.
bool ProfitRun::start(int range)
{
    if (m_userId == 0) {
        emit notice(RecordQuery::kNoAccount);
        return false;
    }
    if (!m_platform)
        return false;
    if (m_running)
        stop();
    m_session->reloadCookies();
    m_running = true;
    m_range = range;
    m_page = 1;
    m_pagesRead = 0;
    m_ledger.clear();
    emit started();
    requestPage();
    return true;
}

void ProfitRun::stop()
{
    if (!m_running)
        return;
    m_running = false;
    // The outstanding page must not count into a later run.
    m_session->resetNetwork();
    emit failed(QStringLiteral("统计已停止"));
}

void ProfitRun::requestPage()
{
    if (!m_source)
        return;
    const QNetworkRequest request = m_source->profitPage(m_page, m_range, m_userId, *m_session);
    qDebug().noquote() << LogMask::urlForLog(request.url());
    m_session->get(request);
}

// Prices are read here and not at the start, so a price reply that arrives during the run still
// counts. m_running is cleared first, so a slot on finished() may start the next run.
void ProfitRun::finish()
{
    m_running = false;
    emit finished(m_ledger.table(m_salePrices));
}

void ProfitRun::fail(const QString &message)
{
    m_running = false;
    emit failed(message);
}

void ProfitRun::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    // Without a platform only the shared rows (the sale prices) route.
    const QString url = reply->url().toString();
    const ReplyKind kind = m_source ? m_source->route(url) : route(url, {});
    if (reply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << "ProfitRun network error" << reply->error()
                           << LogMask::urlForLog(reply->url());
        // A failed price read leaves the prices as they were; a failed page ends the run.
        if (kind != ReplyKind::SalePrices && m_running) {
            // Reset comes before fail(), because a slot on failed() may start a new run whose
            // request the reset would otherwise hit.
            m_session->resetNetwork();
            fail(kNetworkFailed);
        }
        return;
    }
    m_session->reloadCookies();
    const QByteArray body = reply->readAll();
    if (kind == ReplyKind::SalePrices) {
        const SalePrices prices = readSalePrices(body);
        qDebug().noquote() << "act=rec:" << Reply::forLog(body);
        // An answer without price information keeps the present table instead of emptying it.
        if (prices.hasInfo) {
            m_salePrices = prices.table;
            emit salePricesChanged();
        }
        return;
    }
    // Drops page replies that come after the run ended, and replies of a kind that does not list
    // purchases.
    if (!m_running || !m_source || !m_source->lists(RecordSource::List::Purchases, kind))
        return;
    qDebug().noquote() << "result:" << Reply::forLog(body);
    const RecordList list = m_source->read(RecordSource::List::Purchases, body);
    // For some sources a well-formed answer without its holder is the normal end of the list. This
    // must be tested before usable, or such an end could be reported as an unusable reply.
    if (m_source->endsWithoutHolder() && list.parsed && !list.hasHolder) {
        finish();
        return;
    }
    if (!list.usable) {
        fail(kUnusableReply);
        return;
    }
    for (const Record &record : list.records) {
        const int id = record.goodsId.toInt();
        // A count that is no number reads 0 and is refused like one out of range.
        const qint64 shares = record.count.trimmed().toLongLong();
        const RecordSource::ProfitShare share = m_source->profitShare(record, m_userId, m_userName);
        // Cost is shares times unit, so 5 shares at 10 yuan add 50 to the goods and to the run.
        const bool added = m_ledger.add(id, record.goodsName, shares, share.unit, share.own);
        // A total that leaves out a purchase would be wrong without saying so.
        if (!added) {
            qDebug().noquote() << "unreadable record: goods" << record.goodsId << "period"
                               << record.period << "count" << record.count << "unit"
                               << record.buyUnit;
            fail(kUnusableReply);
            return;
        }
    }
    // The empty last page counts too: three pages with records and one without report 4 pages
    // read.
    ++m_pagesRead;
    emit progress(m_pagesRead, m_ledger.records());
    // The first page or window without records is the end, whatever the platform pages by.
    if (list.records.isEmpty()) {
        finish();
        return;
    }
    // The next page is asked for only after this one is totalled, so one page at most is
    // outstanding and the records keep their order.
    ++m_page;
    requestPage();
}
