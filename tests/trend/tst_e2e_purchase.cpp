// Purchases on a real Mirasim: a signed-in sub-account's trend tab buys shares
// of the watched period by hand on both platforms (the balance falls, the
// purchase is in the platform's records), a "卡位" rule buys in three
// successive periods and no more, a rule stops at its daily cap, and the ledger
// lists every attempt of the run as Mirasim's records have it.
#include "accounts/PlatformType.h"
#include "accounts/UserInfoListItem.h"
#include "accounts/login/NeteaseLoginSource.h"
#include "desk/MainWindow.h"
#include "records/DashboardWindow.h"
#include "records/LedgerSettler.h"
#include "records/LedgerTab.h"
#include "shell/core/ChinaTime.h"
#include "shell/core/HostRoles.h"
#include "shell/core/LogHandler.h"
#include "shell/core/OpenDashboards.h"
#include "shell/messages/ToastWidget.h"
#include "signin/LoginWindow.h"
#include "tests/support/DemoDesk.h"
#include "tests/support/MirasimProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"
#include "trend/AutoBuyer.h"
#include "trend/BetWidget.h"
#include "trend/LedgerStore.h"
#include "trend/Purchaser.h"
#include "trend/TrendTracker.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQueryModel>
#include <QtTest>

#include <memory>

// Sits outside the unnamed namespace because the macro specializes a Qt template, which has to
// happen at global scope. It lets a QVariant hold a PurchaseOutcome, so the tests can take it back
// out of a QSignalSpy with value<PurchaseOutcome>().
Q_DECLARE_METATYPE(PurchaseOutcome)

namespace {

// Pointers to static members of MirasimProcess, so the helpers below can call listOf(...) and
// number(...) like plain functions.
const auto listOf = &MirasimProcess::listOf;
const auto number = &MirasimProcess::number;

QStringList toastTexts(const QWidget &owner)
{
    return WidgetTestKit::toastTexts(&owner);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and the tests share one
// simulator, one desk and one ledger. What an earlier test bought is still there for a later one,
// so moving a test can change the counts others expect. ledgerListsEveryAttemptOfTheRun has to
// stay last, as it checks what the tests before it collected in m_buyers.
class TestEndToEndPurchase : public QObject
{
    Q_OBJECT

private:
    MirasimProcess m_sim;
    DemoDesk m_desk;

    MainWindow *mainWindow() const { return m_desk.mainWindow(); }

    // The trend tab of the account's dashboard, opened as a double click opens it.
    BetWidget *trendOf(int type, const QString &account)
    {
        // Gives null when no dashboard could be opened, so callers check the result before they
        // use the tab.
        DashboardWindow *dashboard = m_desk.openDashboard(type, account);
        return dashboard ? dashboard->trendTab() : nullptr;
    }

    QJsonObject accountRecord(int type, const QString &account) const
    {
        // Walks the platform's whole account list for the name. An unknown account gives an empty
        // object, not an error. The record is a snapshot: a test that compares balances has to
        // fetch it again after the purchase.
        for (const QJsonValue &value :
             listOf(m_sim.adminGet(QStringLiteral("/admin/accounts?platform=%1").arg(type)))) {
            if (value.toObject().value(QStringLiteral("account")).toString() == account)
                return value.toObject();
        }
        return {};
    }

    // The goods of one-yuan shares with the most shares per period.
    QJsonObject largestGoods(int type) const
    {
        QJsonObject best;
        for (const QJsonValue &value :
             listOf(m_sim.adminGet(QStringLiteral("/admin/goods?platform=%1").arg(type)))) {
            const QJsonObject goods = value.toObject();
            // Skipping units above 1 is what lets the tests treat a share as one yuan, as in the
            // 300 cents that buyByHand expects for 3 shares.
            if (number(goods.value(QStringLiteral("unit"))) > 1)
                continue;
            // The strict comparison keeps the first of several equal totals: of 100, 500 and 500
            // the second entry is taken. As long as the list comes in the same order, each test
            // and initTestCase pick the same goods.
            if (best.isEmpty() || number(goods.value(QStringLiteral("total"))) >
                                      number(best.value(QStringLiteral("total"))))
                best = goods;
        }
        return best;
    }

    // The goods of one-yuan shares with the fewest shares per period.
    QJsonObject smallestGoods(int type) const
    {
        QJsonObject best;
        for (const QJsonValue &value :
             listOf(m_sim.adminGet(QStringLiteral("/admin/goods?platform=%1").arg(type)))) {
            const QJsonObject goods = value.toObject();
            // The first goods with unit 1 are taken through isEmpty(), as there is no total to
            // compare with yet. After that a strictly smaller total replaces the pick, so the
            // first of equals stays here too.
            if (number(goods.value(QStringLiteral("unit"))) == 1 &&
                (best.isEmpty() || number(goods.value(QStringLiteral("total"))) <
                                       number(best.value(QStringLiteral("total")))))
                best = goods;
        }
        return best;
    }

    QJsonObject periodOnSale(qint64 goods, int type) const
    {
        // State 0 asks for periods on sale. Anything but exactly one match gives an empty object,
        // so a test never goes on with an arbitrary one of several periods.
        const QJsonArray list = listOf(m_sim.adminGet(
            QStringLiteral("/admin/periods?goods=%1&platform=%2&state=0").arg(goods).arg(type)));
        return list.size() == 1 ? list.first().toObject() : QJsonObject();
    }

    // Shares the account bought in the period (by its row).
    int sharesBought(qint64 periodRow, qint64 uid) const
    {
        // Adds up the purchases, since an account may have bought several times in a period:
        // counts of 2 and 3 under the same uid give 5. The period is named by its row in Mirasim's
        // records, not by the period number the ledger and the trend tab use.
        int shares = 0;
        for (const QJsonValue &value :
             listOf(m_sim.adminGet(QStringLiteral("/admin/purchases?period=%1").arg(periodRow)))) {
            if (number(value.toObject().value(QStringLiteral("uid"))) == uid)
                shares += int(number(value.toObject().value(QStringLiteral("count"))));
        }
        return shares;
    }

    // The ledger's attempts of one sub-account, once everything queued is committed.
    static QVector<LedgerAttempt> ledgerOf(const QString &account)
    {
        QVector<LedgerAttempt> mine;
        // Attempts are queued before they are written, so a read without the flush could miss the
        // newest ones. A failed flush gives an empty list, which looks the same as an account
        // without attempts; the size checks in the tests are what tell them apart.
        if (!LedgerStore::shared()->flush())
            return mine;
        // Keeps the order of readAll. Callers depend on new attempts coming at the end: they take
        // last(), or skip the older ones with mid(attemptsBefore).
        for (const LedgerAttempt &a : LedgerStore::readAll(LedgerStore::shared()->path())) {
            if (a.account == account)
                mine << a;
        }
        return mine;
    }

    // Every sub-account the run bought with, and the goods it bought.
    struct Buyer
    {
        int type;
        QString account;
    };
    // Filled by rememberBuyer at the start of each buying test and read by the last test. An
    // account that buys without being added here is left out of the final comparison.
    QVector<Buyer> m_buyers;
    // Written once in initTestCase, before the first purchase. A period and uid without an entry
    // read as 0 through value().
    QHash<QString, int> m_heldBefore; // shares by period row and uid when the run began
    static QString heldKey(qint64 periodRow, qint64 uid)
    {
        // The slash keeps the two numbers apart: row 1 with uid 23 and row 12 with uid 3 would
        // otherwise both give "123".
        return QStringLiteral("%1/%2").arg(periodRow).arg(uid);
    }
    QJsonArray periodsOf(const QString &goods, int type) const
    {
        // No state is given, unlike in periodOnSale, so periods already drawn are listed as well.
        // The goods are passed as text because that is how the ledger holds their id.
        return listOf(m_sim.adminGet(
            QStringLiteral("/admin/periods?goods=%1&platform=%2").arg(goods).arg(type)));
    }
    void rememberBuyer(int type, const QString &account)
    {
        // The same account can buy in more than one test, as the Netease one of buyByHand does
        // again in ruleStoppedByItsCap. It is kept once, so the last test compares it once.
        for (const Buyer &b : qAsConst(m_buyers)) {
            if (b.type == type && b.account == account)
                return;
        }
        m_buyers.append({type, account});
    }

    static bool watch(BetWidget *trend, qint64 goods)
    {
        // The id has to be in the field before the button is pressed. The tests press the same
        // button again when they are done with the goods.
        trend->goodsIdEdit()->setText(QString::number(goods));
        if (!WidgetTestKit::press(trend->watchButton()))
            return false;
        // An enabled buy button alone is not enough: the balance has to have arrived too. An
        // account with a balance of 0 therefore never counts as ready, and the call returns false
        // after 15 seconds.
        return TestSupport::waitFor(
            [&] { return trend->buyButton()->isEnabled() && trend->tracker()->balance() > 0; },
            15000);
    }

private slots:
    void initTestCase()
    {
        // QSignalSpy copies signal arguments through the meta-type system, so the type has to be
        // registered before the first spy on Purchaser::finished is made.
        qRegisterMetaType<PurchaseOutcome>();
        TestSupport::cleanWorkingDirectory();
        LogHandler::install();
        // The clock stands still: only the test moves it.
        QVERIFY2(m_sim.start(47, {QStringLiteral("--speed"), QStringLiteral("0")}),
                 qPrintable(m_sim.errorText()));
        m_sim.installHostsIni();

        QVERIFY(m_desk.signIn());
        // What the sub-accounts held in the goods the run buys before it began.
        QVector<QPair<int, qint64>> goodsOfTheRun;
        // Covers the goods the tests buy: the largest for purchases by hand and by rule, the
        // smallest for the draw test. A new test that buys other goods needs them added here, or
        // shares held before the run would show up in the last test as purchases the ledger lacks.
        for (int type : {int(PlatformType::Netease), int(PlatformType::Yyg)}) {
            goodsOfTheRun.append({type, number(largestGoods(type).value(QStringLiteral("id")))});
            goodsOfTheRun.append({type, number(smallestGoods(type).value(QStringLiteral("id")))});
        }
        for (const auto &typeAndGoods : qAsConst(goodsOfTheRun)) {
            for (const QJsonValue &period :
                 periodsOf(QString::number(typeAndGoods.second), typeAndGoods.first)) {
                const qint64 row = number(period.toObject().value(QStringLiteral("row")));
                for (const QJsonValue &value : listOf(
                         m_sim.adminGet(QStringLiteral("/admin/purchases?period=%1").arg(row)))) {
                    const QJsonObject purchase = value.toObject();
                    // Sums per uid, as one buyer may have several purchases in a period. Other
                    // buyers are stored too, which does no harm because the last test looks up
                    // just the uids it knows.
                    m_heldBefore[heldKey(row, number(purchase.value(QStringLiteral("uid"))))] +=
                        int(number(purchase.value(QStringLiteral("count"))));
                }
            }
        }
    }

    void cleanupTestCase() { m_desk.close(); }

    void buyByHand_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("account");
        // The balance label has a second line that differs by platform. %1 takes the balance in
        // whole yuan, %2 the red packets or points from the account's record.
        QTest::addColumn<QString>("balanceFormat");
        QTest::newRow("netease") << int(PlatformType::Netease)
                                 << QStringLiteral("qingfeng2016@mira163.test")
                                 << QStringLiteral("余额：%1\n红包：%2");
        QTest::newRow("yyg") << int(PlatformType::Yyg) << QStringLiteral("15800001111")
                             << QStringLiteral("余额：%1\n福分：%2");
    }

    void buyByHand()
    {
        QFETCH(int, type);
        QFETCH(QString, account);
        QFETCH(QString, balanceFormat);
        rememberBuyer(type, account);
        BetWidget *trend = trendOf(type, account);
        QVERIFY(trend);
        const QJsonObject goods = largestGoods(type);
        const qint64 goodsId = number(goods.value(QStringLiteral("id")));
        QVERIFY(watch(trend, goodsId));
        const QJsonObject period = periodOnSale(goodsId, type);
        QVERIFY(!period.isEmpty());
        const qint64 row = number(period.value(QStringLiteral("row")));
        const QJsonObject before = accountRecord(type, account);
        const qint64 uid = number(before.value(QStringLiteral("uid")));
        const qint64 cents = number(before.value(QStringLiteral("balanceCents")));
        // The account may already hold shares of this period, so the check after the purchase
        // compares with this count plus 3 and not with 3 itself.
        const int bought = sharesBought(row, uid);

        // The spy has to exist before the button is pressed, or an outcome that arrives quickly
        // would be missed and the wait below would run out.
        QSignalSpy outcomes(trend->purchaser(), &Purchaser::finished);
        trend->quantitySpin()->setValue(3);
        const int attemptsBefore = ledgerOf(account).size();
        QVERIFY(WidgetTestKit::press(trend->buyButton()));
        // Checked without waiting: the user has to see that the order was sent as soon as the
        // press returns, before the platform has answered.
        QVERIFY(toastTexts(*trend).contains(QStringLiteral("下单指令已发送")));
        QVERIFY(TestSupport::waitFor([&] { return outcomes.size() == 1; }, 15000));
        const PurchaseOutcome outcome = outcomes.first().first().value<PurchaseOutcome>();
        QCOMPARE(outcome.kind, PurchaseOutcome::Succeeded);
        QVERIFY(toastTexts(*trend).contains(type == PlatformType::Netease
                                                ? QStringLiteral("参与成功")
                                                : QStringLiteral("下单成功")));

        // Mirasim's records: three more shares of the period, three yuan less.
        QCOMPARE(sharesBought(row, uid), bought + 3);
        const QJsonObject after = accountRecord(type, account);
        // Three shares at one yuan are 300 cents. This holds because largestGoods leaves out goods
        // with a dearer unit.
        QCOMPARE(number(after.value(QStringLiteral("balanceCents"))), cents - 300);
        // The ledger has the attempt as Mirasim saw it, and the dashboard's tab lists it.
        const QVector<LedgerAttempt> ledger = ledgerOf(account);
        QCOMPARE(ledger.size(), attemptsBefore + 1);
        const LedgerAttempt &attempt = ledger.last();
        QCOMPARE(attempt.outcome, LedgerAttempt::Outcome::Succeeded);
        QCOMPARE(attempt.platform, type);
        QCOMPARE(attempt.goodsId, QString::number(goodsId));
        // The ledger's period is widened to qint64 because QCOMPARE needs both sides to have the
        // same type.
        QCOMPARE(qint64(attempt.period), number(period.value(QStringLiteral("period"))));
        QCOMPARE(attempt.quantity, 3);
        // Rule 0 marks a purchase by hand. Rules are numbered from 1 in the ledger, so
        // autoBetRules()[2] appears there as rule 3.
        QCOMPARE(attempt.rule, 0);
        QVERIFY(!attempt.vendorUser.isEmpty());
        QVERIFY(!attempt.goodsName.isEmpty());
        DashboardWindow *dashboard = m_desk.openDashboard(type, account);
        LedgerTab *tab = dashboard->ledgerTab();
        WidgetTestKit::chooseTab(dashboard->tabWidget(), tab);
        // The tab may first have read the attempt before its outcome was written.
        QVERIFY(TestSupport::waitFor([&] {
            // The newest attempt is expected in row 0; column 7 shows its outcome and column 1,
            // checked below, its goods id. The total is compared as well, so the tab has to have
            // read all of the account's attempts.
            return tab->totals().attempts == ledger.size() &&
                   tab->model()->index(0, 7).data().toString() == QStringLiteral("成功");
        }));
        QCOMPARE(tab->model()->index(0, 1).data().toString(), QString::number(goodsId));
        WidgetTestKit::chooseTab(dashboard->tabWidget(), trend);
        // The trend tab shows the new balance.
        const qint64 bonus =
            number(after.value(type == PlatformType::Netease ? QStringLiteral("redPackets")
                                                             : QStringLiteral("points")));
        QVERIFY(TestSupport::waitFor(
            [&] {
                // Integer division drops the cents: 12345 cents before the purchase leave 12045,
                // which is expected to show as 120.
                return trend->balanceLabel()->text() ==
                       balanceFormat.arg((cents - 300) / 100).arg(bonus);
            },
            15000));
        QVERIFY(WidgetTestKit::press(trend->watchButton()));
    }

    // The anti-addiction check passes order items as JSON and in the hand-built form.
    void antiAddictionForms_data()
    {
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<int>("code");
        QTest::newRow("json") << QByteArray("[{\"dictId\":123,\"amount\":1}]") << 0;
        // Here the quote closes after the colon, so this is not valid JSON and a strict parser
        // would refuse it. The row holds the check to accepting it with code 0 all the same, while
        // the cut-off text in the next row has to give -1.
        QTest::newRow("hand-built") << QByteArray("[{\"dictId:\"123,\"amount:\"1}]") << 0;
        QTest::newRow("garbage") << QByteArray("[{dictId") << -1;
    }

    void antiAddictionForms()
    {
        QFETCH(QByteArray, items);
        QFETCH(int, code);
        BetWidget *trend =
            trendOf(PlatformType::Netease, QStringLiteral("qingfeng2016@mira163.test"));
        QVERIFY(trend);
        NetworkCookie *store = trend->tracker()->cookieStore();
        // The cookies are reloaded before the token is read from them, so that the token is that
        // of the account's current session. An empty token ends the test before a request is made.
        trend->tracker()->session()->reloadCookies();
        const QString token = NeteaseLogin::sessionToken(store->getCookies());
        QVERIFY(!token.isEmpty());
        QNetworkAccessManager manager;
        // Puts the account's cookies on this separate manager, so the request goes out with the
        // same session the token came from.
        store->useOn(&manager);
        QNetworkRequest request(
            QUrl(HostRoles::url(HostRole::NeteaseWeb, QStringLiteral("/antiaddi/inf/check.do"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // The items go into the body byte for byte, without percent encoding, so that the check
        // receives exactly the form the data row describes.
        QNetworkReply *reply = manager.post(
            request, "token=" + token.toUtf8() + "&t=1&orderItems=" + items + "&regularBuy=1");
        QVERIFY(TestSupport::waitFor([&] { return reply->isFinished(); }, 10000));
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        // A reply that is not JSON or has no code reads as -99, which matches neither 0 nor -1. A
        // broken answer therefore cannot pass as the expected refusal.
        QCOMPARE(answer.value(QStringLiteral("code")).toInt(-99), code);
        delete reply;
    }

    void ruleBuysInThreePeriods_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("account");
        QTest::newRow("yyg") << int(PlatformType::Yyg) << QStringLiteral("15800002222");
        QTest::newRow("netease") << int(PlatformType::Netease)
                                 << QStringLiteral("juzi_soda@mira163.test");
    }

    void ruleBuysInThreePeriods()
    {
        QFETCH(int, type);
        QFETCH(QString, account);
        rememberBuyer(type, account);
        BetWidget *trend = trendOf(type, account);
        QVERIFY(trend);
        const qint64 uid = number(accountRecord(type, account).value(QStringLiteral("uid")));
        const qint64 goodsId = number(largestGoods(type).value(QStringLiteral("id")));
        QVERIFY(watch(trend, goodsId));
        // A reference into the trend tab's own rules, not a copy: the settings below take effect
        // directly, and the periodsLeft that the purchases count down can be read back through it
        // at the end.
        AutoBetRule &rule = trend->autoBetRules()[2];
        rule.enabled = true;
        rule.low = 0;
        rule.high = 1000000;
        rule.quantity = 2;
        rule.periodsLeft = 3;
        // The rule is already on, but no events are processed between enabling it and this line,
        // so its first purchase cannot slip past the spy.
        QSignalSpy outcomes(trend->purchaser(), &Purchaser::finished);

        QList<qint64> rows;
        // Rounds 0, 1 and 2 each expect a purchase, taking periodsLeft from 3 to 2, 1 and 0. Round
        // 3 has a period on sale as well but expects none.
        for (int round = 0; round < 4; ++round) {
            const QJsonObject period = periodOnSale(goodsId, type);
            QVERIFY(!period.isEmpty());
            const qint64 row = number(period.value(QStringLiteral("row")));
            const int periodNumber = int(number(period.value(QStringLiteral("period"))));
            rows << row;
            // After a draw the tab may still show the old period for a while. Waiting for the new
            // number makes sure the checks below are about the period just read from Mirasim.
            QVERIFY(TestSupport::waitFor(
                [&] { return trend->tracker()->currentPeriod() == periodNumber; }, 15000));
            if (round < 3) {
                // The spy collects over all rounds, so the expected size grows: 1 in round 0, 2 in
                // round 1, 3 in round 2.
                QVERIFY(TestSupport::waitFor([&] { return outcomes.size() == round + 1; }, 15000));
                QCOMPARE(outcomes.last().first().value<PurchaseOutcome>().kind,
                         PurchaseOutcome::Succeeded);
                QCOMPARE(sharesBought(row, uid), 2);
            } else {
                // Three periods bought: the rule stays idle however many ticks pass.
                QSignalSpy ticks(trend->tracker(), &TrendTracker::autoBetTick);
                // An unchanged count proves something only if the rule had the chance to fire.
                // Three ticks seen after the period changed give it that chance.
                QVERIFY(TestSupport::waitFor([&] { return ticks.size() >= 3; }, 15000));
                QCOMPARE(outcomes.size(), 3);
                QCOMPARE(sharesBought(row, uid), 0);
                QCOMPARE(rule.periodsLeft, 0);
                break;
            }
            // Buyers fill the period and it is drawn; the next one goes on sale.
            QCOMPARE(m_sim.adminPost(QStringLiteral("/admin/sellout?goods=%1&draw=1").arg(goodsId))
                         .value(QStringLiteral("status"))
                         .toInt(-1),
                     0);
            QVERIFY(m_sim.advanceClock(6));
        }
        // Once per period: the rule never bought twice in one.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(sharesBought(rows.at(i), uid), 2);
        // The ledger: the three purchases of rule 3, one per period Mirasim sold them in.
        const QVector<LedgerAttempt> ledger = ledgerOf(account);
        // Compares with the account's whole ledger, without a count taken beforehand. It depends
        // on no earlier test having bought with this account.
        QCOMPARE(ledger.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(ledger.at(i).rule, 3);
            QCOMPARE(ledger.at(i).ruleHigh, 1000000);
            QCOMPARE(ledger.at(i).quantity, 2);
            QCOMPARE(ledger.at(i).outcome, LedgerAttempt::Outcome::Succeeded);
        }
        QVERIFY(WidgetTestKit::press(trend->watchButton()));
    }

    // A rule whose purchase would pass the day's cap does not buy: Mirasim has no purchase
    // of it, the user is told, and the ledger has its held line.
    void ruleStoppedByItsCap()
    {
        const int type = PlatformType::Netease;
        const QString account = QStringLiteral("qingfeng2016@mira163.test");
        rememberBuyer(type, account);
        BetWidget *trend = trendOf(type, account);
        QVERIFY(trend);
        const qint64 uid = number(accountRecord(type, account).value(QStringLiteral("uid")));
        const qint64 goodsId = number(largestGoods(type).value(QStringLiteral("id")));
        QVERIFY(watch(trend, goodsId));
        // buyByHand has already bought with this account, so the checks at the end look only at
        // the lines added from here on.
        const int attemptsBefore = ledgerOf(account).size();
        // Purchases by hand earlier in the run do not count against the rules' cap.
        SpendingLimits limits;
        // Chosen so that one purchase of 3 yuan fits and a second does not: 3 is within 5, while 3
        // + 3 = 6 is above it.
        limits.dailyCapYuan = 5;
        // Set before the rule is switched on, so that its first purchase already falls under the
        // cap.
        trend->autoBuyer()->setLimits(limits);
        AutoBetRule &rule = trend->autoBetRules()[0];
        rule.enabled = true;
        rule.low = 0;
        rule.high = 1000000;
        rule.quantity = 3;
        // More periods than the cap allows purchases, so that it is the cap that stops the rule
        // and not its own count running out.
        rule.periodsLeft = 3;
        QSignalSpy outcomes(trend->purchaser(), &Purchaser::finished);
        // The first argument of limitHeld is the rule's index from 0, the second the text shown to
        // the user.
        QSignalSpy held(trend->autoBuyer(), &AutoBuyer::limitHeld);

        // First period: 3 of 5 yuan.
        const QJsonObject first = periodOnSale(goodsId, type);
        QVERIFY(!first.isEmpty());
        QVERIFY(TestSupport::waitFor([&] { return outcomes.size() == 1; }, 15000));
        QCOMPARE(outcomes.last().first().value<PurchaseOutcome>().kind, PurchaseOutcome::Succeeded);
        // Expects exactly 3, although buyByHand bought shares of the same goods with this account.
        // In a full run those lie in an earlier period, since ruleBuysInThreePeriods has had three
        // periods drawn in between.
        QCOMPARE(sharesBought(number(first.value(QStringLiteral("row"))), uid), 3);
        QCOMPARE(m_sim.adminPost(QStringLiteral("/admin/sellout?goods=%1&draw=1").arg(goodsId))
                     .value(QStringLiteral("status"))
                     .toInt(-1),
                 0);
        QVERIFY(m_sim.advanceClock(6));

        // Next period: 3 more would make 6.
        const QJsonObject second = periodOnSale(goodsId, type);
        QVERIFY(!second.isEmpty());
        const int secondPeriod = int(number(second.value(QStringLiteral("period"))));
        QVERIFY(TestSupport::waitFor(
            [&] { return trend->tracker()->currentPeriod() == secondPeriod; }, 15000));
        const QString notice = QStringLiteral("卡位1 未触发：已达每日限额 5 元");
        QVERIFY(TestSupport::waitFor([&] { return held.size() == 1; }, 15000));
        QCOMPARE(held.first().at(1).toString(), notice);
        QVERIFY(toastTexts(*trend).contains(notice));
        QSignalSpy ticks(trend->tracker(), &TrendTracker::autoBetTick);
        QVERIFY(TestSupport::waitFor([&] { return ticks.size() >= 3; }, 15000));
        QCOMPARE(outcomes.size(), 1);
        QCOMPARE(held.size(), 1); // told once in the period
        QCOMPARE(sharesBought(number(second.value(QStringLiteral("row"))), uid), 0);
        // The purchase took it from 3 to 2, and the held period left it there.
        QCOMPARE(rule.periodsLeft, 2); // held back, not used up

        const QVector<LedgerAttempt> ledger = ledgerOf(account).mid(attemptsBefore);
        QCOMPARE(ledger.size(), 2);
        QCOMPARE(ledger.at(0).outcome, LedgerAttempt::Outcome::Succeeded);
        QCOMPARE(qint64(ledger.at(0).period), number(first.value(QStringLiteral("period"))));
        QCOMPARE(ledger.at(1).outcome, LedgerAttempt::Outcome::Held);
        QCOMPARE(ledger.at(1).period, secondPeriod);
        QCOMPARE(ledger.at(1).rule, 1);
        QCOMPARE(ledger.at(1).quantity, 3);
        QCOMPARE(ledger.at(1).outcomeText, notice);
        // No request was sent for a held purchase, so its request time stays 0. The last test
        // makes the same exception for held lines.
        QCOMPARE(ledger.at(1).firstRequestMs, qint64(0));
        // The dashboard's tab lists the held line, not as an attempt.
        DashboardWindow *dashboard = m_desk.openDashboard(type, account);
        LedgerTab *tab = dashboard->ledgerTab();
        WidgetTestKit::chooseTab(dashboard->tabWidget(), tab);
        QVERIFY(TestSupport::waitFor([&] {
            return tab->model()->index(0, 7).data().toString() == QStringLiteral("未触发");
        }));
        WidgetTestKit::chooseTab(dashboard->tabWidget(), trend);
        // The rule still has periods left, so it is switched off to keep it from buying when this
        // tab watches goods again.
        rule.enabled = false;
        QVERIFY(WidgetTestKit::press(trend->watchButton()));
    }

    // The ledger learns from the goods' draw list that the sub-account won a period it
    // bought, as Mirasim drew it: a won period is worth all its shares, and the stop-loss
    // counts it. (The loopback settler test has lost periods too.)
    void drawOfAPurchaseLearnt()
    {
        const int type = PlatformType::Yyg;
        const QString account = QStringLiteral("yunlaoban88");
        rememberBuyer(type, account);
        DashboardWindow *dashboard = m_desk.openDashboard(type, account);
        QVERIFY(dashboard);
        // Makes the settler look for draws at short intervals, so that the result is learnt within
        // the 15 second wait below.
        dashboard->ledgerSettler()->setInterval(100);
        BetWidget *trend = dashboard->trendTab();
        const qint64 uid = number(accountRecord(type, account).value(QStringLiteral("uid")));
        // A fresh period of the smallest one-yuan goods (the clock stands still: nobody else
        // buys into it), bought whole: the account is sure to win it.
        const qint64 goodsId = number(smallestGoods(type).value(QStringLiteral("id")));
        QVERIFY(watch(trend, goodsId));
        // The period on sale at this point may already be partly sold. Drawing it brings up a new
        // one, and the comparison of left with total below confirms that nobody holds a share of
        // it.
        QCOMPARE(m_sim.adminPost(QStringLiteral("/admin/sellout?goods=%1&draw=1").arg(goodsId))
                     .value(QStringLiteral("status"))
                     .toInt(-1),
                 0);
        const QJsonObject period = periodOnSale(goodsId, type);
        QVERIFY(!period.isEmpty());
        const qint64 row = number(period.value(QStringLiteral("row")));
        const int total = int(number(period.value(QStringLiteral("total"))));
        const int left = total - int(number(period.value(QStringLiteral("sold"))));
        QCOMPARE(left, total);
        QVERIFY(total <= 1000);
        const int periodNumber = int(number(period.value(QStringLiteral("period"))));
        QVERIFY(TestSupport::waitFor(
            [&] { return trend->tracker()->currentPeriod() == periodNumber; }, 15000));
        const int attemptsBefore = ledgerOf(account).size();
        QSignalSpy outcomes(trend->purchaser(), &Purchaser::finished);
        // A QSpinBox cuts a value above its maximum down to that maximum. If that happened, the
        // account would not own the whole period; the quantity check on the ledger line below
        // would show it.
        trend->quantitySpin()->setValue(left);
        QVERIFY(WidgetTestKit::press(trend->buyButton()));
        QVERIFY(TestSupport::waitFor([&] { return outcomes.size() == 1; }, 15000));
        QCOMPARE(outcomes.first().first().value<PurchaseOutcome>().kind,
                 PurchaseOutcome::Succeeded);
        // Sold out: Mirasim draws it once its delay passed.
        QVERIFY(m_sim.advanceClock(60));
        QJsonObject drawn;
        // The list holds the goods' periods in all states, so the one bought is found again by its
        // row. If it is missing, drawn stays empty and the state check fails.
        for (const QJsonValue &value : periodsOf(QString::number(goodsId), type)) {
            if (number(value.toObject().value(QStringLiteral("row"))) == row)
                drawn = value.toObject();
        }
        QCOMPARE(number(drawn.value(QStringLiteral("state"))), qint64(2));
        const bool won = number(drawn.value(QStringLiteral("winnerUid"))) == uid;
        QVERIFY(won);
        LedgerAttempt attempt;
        QVERIFY(TestSupport::waitFor(
            [&] {
                const QVector<LedgerAttempt> mine = ledgerOf(account);
                // The attempt may not be in the ledger yet, or the flush may have failed. The size
                // has to be checked first because at() must not be called with an index past the
                // end.
                if (mine.size() <= attemptsBefore)
                    return false;
                attempt = mine.at(attemptsBefore);
                // The draw stays Unknown until the settler has found the result. Each pass reads
                // the ledger afresh and leaves the last line read in attempt for the checks below.
                return attempt.draw != LedgerAttempt::Draw::Unknown;
            },
            15000));
        QCOMPARE(qint64(attempt.period), number(period.value(QStringLiteral("period"))));
        QCOMPARE(attempt.quantity, left);
        QCOMPARE(attempt.periodTotal, total);
        QCOMPARE(attempt.draw, won ? LedgerAttempt::Draw::Won : LedgerAttempt::Draw::Lost);
        QCOMPARE(attempt.wonYuan, won ? qint64(total) : qint64(-1));

        // The win counts against the stop-loss: spent `total`, won `total`, so a stop-loss of
        // 1 yuan since today lets a rule of 1 share buy and holds one of 2.
        SpendingLimits limits;
        // With a total of 100, the account spent 100 and won 100, so its loss is 0. Two more
        // shares could make it 2, above the limit of 1, while a single share makes it 1, which is
        // still allowed.
        limits.stopLossYuan = 1;
        limits.stopLossSince = ChinaTime::today();
        trend->autoBuyer()->setLimits(limits);
        // The rules wait for the trend tab to show the next period on sale.
        const QJsonObject next = periodOnSale(goodsId, type);
        const int nextPeriod = int(number(next.value(QStringLiteral("period"))));
        // The rules are set only after the tab has moved on, so that they are judged against the
        // new period and not against the one just sold out.
        QVERIFY(TestSupport::waitFor(
            [&] { return trend->tracker()->currentPeriod() == nextPeriod; }, 15000));
        QSignalSpy held(trend->autoBuyer(), &AutoBuyer::limitHeld);
        AutoBetRules &rules = trend->autoBetRules();
        // The two rules differ only in quantity, 2 here and 1 below. The rule that must be held
        // comes first, which also shows that holding it does not keep the next one from buying.
        rules[0] = {true, 0, 1000000, 2, false, 1};
        rules[1] = {true, 0, 1000000, 1, false, 1};
        // The spy still holds the purchase by hand, so the rule's purchase is the second outcome.
        QVERIFY(TestSupport::waitFor([&] { return outcomes.size() == 2; }, 15000));
        QCOMPARE(outcomes.last().first().value<PurchaseOutcome>().kind, PurchaseOutcome::Succeeded);
        QCOMPARE(held.size(), 1);
        QCOMPARE(held.first().at(0).toInt(), 0);
        QCOMPARE(held.first().at(1).toString(),
                 QStringLiteral("卡位1 未触发：自 %1 起亏损将超过止损 1 元")
                     .arg(limits.stopLossSince.toString(QStringLiteral("yyyy-MM-dd"))));
        // The extra 1 skips the purchase by hand, leaving the held line of rule 1 and the purchase
        // of rule 2, in that order.
        const QVector<LedgerAttempt> after = ledgerOf(account).mid(attemptsBefore + 1);
        QCOMPARE(after.size(), 2);
        QCOMPARE(after.at(0).outcome, LedgerAttempt::Outcome::Held);
        QCOMPARE(after.at(0).quantity, 2);
        QCOMPARE(after.at(1).outcome, LedgerAttempt::Outcome::Succeeded);
        QCOMPARE(after.at(1).rule, 2);
        QCOMPARE(after.at(1).period, nextPeriod);
        QCOMPARE(sharesBought(number(next.value(QStringLiteral("row"))), uid), 1);
        // Only the held rule is switched off: the other one had a single period and has used it.
        rules[0].enabled = false;
        QVERIFY(WidgetTestKit::press(trend->watchButton()));
    }

    // Every attempt of the run, by hand or by rule, is in the ledger with the outcome
    // Mirasim's records give: in every period of the goods bought, the shares Mirasim holds
    // for the sub-account are those the ledger says were bought, and no purchase is missing.
    void ledgerListsEveryAttemptOfTheRun()
    {
        // A full run leaves five accounts here. Run on its own, this test fails at this line,
        // because no other test has added a buyer.
        QVERIFY(m_buyers.size() >= 4);
        for (const Buyer &buyer : qAsConst(m_buyers)) {
            const qint64 uid =
                number(accountRecord(buyer.type, buyer.account).value(QStringLiteral("uid")));
            const QVector<LedgerAttempt> ledger = ledgerOf(buyer.account);
            QVERIFY2(!ledger.isEmpty(), qPrintable(buyer.account));
            QHash<QString, int> ledgerShares; // goods/period
            QSet<QString> goodsBought;
            for (const LedgerAttempt &a : ledger) {
                // This run's purchases all ended with the platform's answer.
                QVERIFY(a.outcome == LedgerAttempt::Outcome::Succeeded ||
                        a.outcome == LedgerAttempt::Outcome::Held);
                QVERIFY(a.firstRequestMs > 0 || a.outcome == LedgerAttempt::Outcome::Held);
                // Goods of held lines are included although they add no shares. A purchase that
                // went through in spite of the hold would then show up as a difference in the
                // comparison below.
                goodsBought.insert(a.goodsId);
                if (a.outcome == LedgerAttempt::Outcome::Succeeded)
                    ledgerShares[a.goodsId + QLatin1Char('/') + QString::number(a.period)] +=
                        a.quantity;
            }
            int periodsWithShares = 0;
            for (const QString &goods : qAsConst(goodsBought)) {
                for (const QJsonValue &value : periodsOf(goods, buyer.type)) {
                    const QJsonObject period = value.toObject();
                    const QString key =
                        goods + QLatin1Char('/') +
                        QString::number(number(period.value(QStringLiteral("period"))));
                    const qint64 row = number(period.value(QStringLiteral("row")));
                    // Takes off what the account held before the run: 8 shares now and 5 then
                    // leave 3 for the ledger to account for.
                    const int mirasim =
                        sharesBought(row, uid) - m_heldBefore.value(heldKey(row, uid));
                    // A period the ledger does not know reads as 0, so shares that only Mirasim
                    // has fail here. value() is used because operator[] would insert the missing
                    // key and spoil the size compared after the loops.
                    QVERIFY2(mirasim == ledgerShares.value(key),
                             qPrintable(QStringLiteral("%1 %2: Mirasim %3, ledger %4")
                                            .arg(buyer.account, key)
                                            .arg(mirasim)
                                            .arg(ledgerShares.value(key))));
                    if (mirasim > 0)
                        ++periodsWithShares;
                }
            }
            // Covers the other direction: a period with shares in the ledger that Mirasim does not
            // list is never reached by the loops above, and makes the ledger's count larger than
            // this one.
            QCOMPARE(periodsWithShares, ledgerShares.size());
        }
    }
};

// Provides a main() with a QApplication, which the widgets need. The moc file is included below it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestEndToEndPurchase)
#include "tst_e2e_purchase.moc"
