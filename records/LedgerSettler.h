#pragma once

#include "accounts/NetworkCookie.h"
#include "accounts/Platform.h"
#include "records/RecordSource.h"
#include "records/RecordsProtocol.h"
#include "trend/LedgerStore.h"

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QTimer>

#include <memory>
#include <optional>

class QNetworkReply;
class PlatformSession;

// Settles the unknown outcomes of one sub-account: it looks at the platform's purchase
// records (the requests of the "购买记录" tab) for the attempt's goods and period, and at the
// goods' draw list, until the purchase shows up ("已确认购买") or the period is drawn without
// it ("确认未购买"). One attempt at a time, one request at a time; an answer it cannot read
// settles nothing, so the attempt stays unknown and is looked at again.
// It also watches the draw of each purchase known bought (succeeded, or settled as bought):
// the draw list names the winner, compared with this sub-account's nickname; a won period
// is worth its shares. A period not drawn yet, or a list it cannot read, tells nothing yet;
// a period older than the list reaches is left for the next time the dashboard opens.

class LedgerSettler : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultIntervalMs = 30000;
    static const QString kBought;    // "已确认购买"
    static const QString kNotBought; // "确认未购买"

    explicit LedgerSettler(LedgerStore *store, QObject *parent = nullptr);
    ~LedgerSettler() override;

    // An unknown platform number settles nothing.
    void setType(int type);
    void setUserID(int uid) { m_userId = uid; }
    void setCookieSource(const CookieSource &source);
    // Between two looks at the same attempt.
    void setInterval(int ms) { m_wait.setInterval(ms); }

    // The sub-account as draw lists name winners; without it no draw is watched.
    void setNickname(const QString &nickname) { m_nickname = nickname; }

    // Looks after an attempt whose outcome is unknown.
    void settle(const LedgerAttempt &attempt);
    // Looks for the draw of a purchase known bought whose draw is not known yet.
    void watchDraw(const LedgerAttempt &attempt);
    // Attempts still to settle or whose draw is still to learn.
    int openCount() const { return m_open.size(); }

    static QString settlementText(LedgerAttempt::Settlement settlement);

signals:
    void settled(const LedgerAttempt &attempt);
    // The draw of a purchase is known: won (with its value) or lost.
    void drawn(const LedgerAttempt &attempt);

private:
    enum class Step
    {
        Idle,
        Draws,
        Records,
    };
    void look();
    void onReply(QNetworkReply *reply);
    void onDraws(const QByteArray &body);
    void onRecords(const QByteArray &body);
    void finish(LedgerAttempt::Settlement settlement);
    void finishDraw();
    void applyDraw(LedgerAttempt &attempt) const;
    void next();
    void lookAgainLater();

    QPointer<LedgerStore> m_store;
    PlatformSession *m_session = nullptr;
    QTimer m_wait;
    QQueue<LedgerAttempt> m_open;
    QPointer<QNetworkReply> m_pending;
    Step m_step = Step::Idle;
    bool m_drawn = false; // the draw list showed the period drawn, before the records were asked
    std::optional<RecordsProtocol::DrawRow> m_drawRow; // the period's row in the last list
    bool m_beyondList = false;                         // the last list holds only later periods
    QString m_nickname;
    std::optional<Platform> m_platform;
    std::unique_ptr<RecordSource> m_source;
    int m_userId = 0;
};
