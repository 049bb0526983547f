#pragma once

#include "accounts/DashboardContext.h"
#include "accounts/NetworkCookie.h"
#include "accounts/Platform.h"
#include "records/ProfitLedger.h"
#include "records/RecordSource.h"

#include <QJsonObject>
#include <QObject>

class QNetworkReply;
class PlatformSession;

// The profit-and-loss run of the profit tab: it reads every purchase record of
// a time range page by page (NetEase) or window by window (Yyg), one request at
// a time, totals them per goods and values them with the sale prices the
// vendor stores for the user. A run ends with the table, or with a message
// when the platform fails or answers something unusable, or when stopped.
class ProfitRun : public QObject
{
    Q_OBJECT

public:
    explicit ProfitRun(QObject *parent = nullptr);
    ~ProfitRun() override;

    void setType(int type);
    void setUserID(int uid);
    void setCookieSource(const CookieSource &source);
    void setToken(const QString &token);
    void setUserName(const QString &name);
    // A dashboard's context, taken once: platform, cookie source, token and user id, and for
    // a sub-account its name, then its stored sale prices are read. Later calls change nothing.
    void setup(const DashboardContext &context);

    // Reads the stored sale prices (act=rec).
    void requestSalePrices();
    // Adopts a new table of sale prices and runs again over `range`.
    void applyPriceTable(const QJsonObject &table, int range);

    // Starts a run over the range (NetEase region code, Yyg days back); without
    // a sub-account it refuses with a notice.
    bool start(int range);
    void stop();

    bool isRunning() const { return m_running; }
    int type() const { return m_platform ? typeOf(*m_platform) : 0; }
    int userId() const { return m_userId; }
    QString userName() const { return m_userName; }
    QString token() const { return m_token; }
    const QJsonObject &salePrices() const { return m_salePrices; }
    const ProfitLedger &ledger() const { return m_ledger; }
    int pagesRead() const { return m_pagesRead; }
    PlatformSession *session() const { return m_session; }

signals:
    void started();
    // After each page or window: how many were read, and how many records.
    void progress(int pages, qint64 records);
    void finished(const QVector<ProfitRow> &rows);
    // The run ended without a table; the text tells the user why.
    void failed(const QString &message);
    void notice(const QString &text);
    void salePricesChanged();

public slots:
    void replyFinished(QNetworkReply *reply);

private:
    void requestPage();
    void finish();
    void fail(const QString &message);

    PlatformSession *m_session = nullptr;
    std::optional<Platform> m_platform;
    std::unique_ptr<RecordSource> m_source;
    int m_userId = 0;
    QString m_token;
    QString m_userName;
    QJsonObject m_salePrices;
    ProfitLedger m_ledger;
    bool m_running = false;
    bool m_setUp = false;
    int m_range = 0;
    int m_page = 1; // NetEase page, or the Yyg window index from 1
    int m_pagesRead = 0;
};
