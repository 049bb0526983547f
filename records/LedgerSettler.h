#pragma once

#include "accounts/NetworkCookie.h"
#include "accounts/Platform.h"
#include "trend/LedgerStore.h"

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QTimer>

class QNetworkReply;
class RecordSession;

// Settles the unknown outcomes of one sub-account: it looks at the platform's purchase
// records (the requests of the "购买记录" tab) for the attempt's goods and period, and at the
// goods' draw list, until the purchase shows up ("已确认购买") or the period is drawn without
// it ("确认未购买"). One attempt at a time, one request at a time; an answer it cannot read
// settles nothing, so the attempt stays unknown and is looked at again.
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
    void setType(int type) { m_platform = platformFromType(type); }
    void setUserID(int uid) { m_userId = uid; }
    void setCookieSource(const CookieSource &source);
    // Between two looks at the same attempt.
    void setInterval(int ms) { m_wait.setInterval(ms); }

    // Looks after an attempt whose outcome is unknown.
    void settle(const LedgerAttempt &attempt);
    int openCount() const { return m_open.size(); }

    static QString settlementText(LedgerAttempt::Settlement settlement);

signals:
    void settled(const LedgerAttempt &attempt);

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
    void lookAgainLater();

    QPointer<LedgerStore> m_store;
    RecordSession *m_session = nullptr;
    QTimer m_wait;
    QQueue<LedgerAttempt> m_open;
    QPointer<QNetworkReply> m_pending;
    Step m_step = Step::Idle;
    bool m_drawn = false; // the draw list showed the period drawn, before the records were asked
    std::optional<Platform> m_platform;
    int m_userId = 0;
};
