// The "卡位" rules: which rule fires at a sold count, once per period, for a
// number of periods; the dialog that edits them; and the trend window that
// evaluates them on its tick and buys with the rule's own quantity.
#include "accounts/NetworkCookie.h"
#include "accounts/PlatformType.h"
#include "shell/core/ChinaTime.h"
#include "shell/core/ConfigFile.h"
#include "shell/messages/ToastWidget.h"
#include "tests/support/FakePlatformPages.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"
#include "trend/AutoBetRule.h"
#include "trend/AutoBetWindow.h"
#include "trend/AutoBuyer.h"
#include "trend/BetWidget.h"
#include "trend/Purchaser.h"
#include "trend/TrendTracker.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {

// Makes an enabled rule that has not fired yet. The quantity comes before the periods here, while
// the data rows of firstMatchingRule list low, high, periods.
AutoBetRule rule(int low, int high, int quantity, int periods)
{
    AutoBetRule r;
    r.enabled = true;
    r.low = low;
    r.high = high;
    r.quantity = quantity;
    r.periodsLeft = periods;
    return r;
}

QStringList toastTexts(const QWidget &owner)
{
    return WidgetTestKit::toastTexts(&owner);
}

} // namespace

// Qt Test runs init() and cleanup() around each data row as well as each plain test, so no row
// sees the files or the server of the one before. The first tests call the rule functions
// directly, the middle ones work the dialog, and the last two buy through a widget that watches
// goods on the local server.
class TestAutoBet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstMatchingRule_data();
    void firstMatchingRule();
    void oncePerPeriodForItsPeriods();
    void overlappingRulesFireOnConsecutiveTicks();
    void clearSetsEverythingToZero();
    void itemShowsAndReadsRule();
    void windowAppliesOrDiscards_data();
    void windowAppliesOrDiscards();
    void limitsKeptPerAccount();
    void needsSubAccount_data();
    void needsSubAccount();
    void dialogOpensModal();
    void periodAndGoodsChanges();
    void tickBuysRuleQuantity();
    void refusedPurchaseConsumesRule();

private:
    // Gives a widget that watches goods 1234 with 40 of 300 shares sold and this balance read, or
    // null when either does not arrive in time.
    std::unique_ptr<BetWidget> watchingWidget(int balance);

    // Plays the shop and both vendor services at once. It is replaced for each run, so routes and
    // recorded requests do not carry over.
    std::unique_ptr<TestHttpServer> m_web;
};

void TestAutoBet::init()
{
    // Cleaning comes before hosts.ini is written, so it cannot take that file away again.
    TestSupport::cleanWorkingDirectory();
    m_web.reset(new TestHttpServer);
    QMap<HostRole, QString> roles;
    // All three roles share one base address, so the server tells their requests apart by path
    // alone.
    for (HostRole role :
         {HostRole::NeteaseWeb, HostRole::VendorNeteaseData, HostRole::VendorYygApi})
        roles.insert(role, m_web->baseUrl());
    TestSupport::writeHostsIni(roles);
}

void TestAutoBet::cleanup()
{
    // Windows go before the server, so none that a failed test left open can still be talking to
    // it.
    WidgetTestKit::closeAllWindows();
    m_web.reset();
}

void TestAutoBet::firstMatchingRule_data()
{
    QTest::addColumn<QVector<int>>("ranges"); // low, high, periods per rule; quantity = number
    QTest::addColumn<int>("sold");
    QTest::addColumn<int>("fired");
    // Rule i (0-based) has quantity i + 1.
    QTest::newRow("low edge") << QVector<int>{10, 20, 1} << 10 << 0;
    // Both ends belong to the range: 10 and 20 fire, 9 and 21 do not (-1 means no rule).
    QTest::newRow("high edge") << QVector<int>{10, 20, 1} << 20 << 0;
    QTest::newRow("below") << QVector<int>{10, 20, 1} << 9 << -1;
    QTest::newRow("above") << QVector<int>{10, 20, 1} << 21 << -1;
    // A range of 0 to 0 is a real range: it matches a period with nothing sold yet, and stops
    // matching at the first sale.
    QTest::newRow("zero range at zero") << QVector<int>{0, 0, 1} << 0 << 0;
    QTest::newRow("zero range after a sale") << QVector<int>{0, 0, 1} << 1 << -1;
    QTest::newRow("no periods left") << QVector<int>{0, 100, 0} << 50 << -1;
    QTest::newRow("lower number first") << QVector<int>{0, 5, 1, 0, 100, 1} << 3 << 0;
    QTest::newRow("second in range") << QVector<int>{0, 5, 1, 0, 100, 1} << 30 << 1;
    // Rule 0 has the count in range but no periods left, so it is passed over and does not block
    // rule 1.
    QTest::newRow("first spent") << QVector<int>{0, 100, 0, 0, 100, 2} << 30 << 1;
}

void TestAutoBet::firstMatchingRule()
{
    QFETCH(QVector<int>, ranges);
    QFETCH(int, sold);
    QFETCH(int, fired);
    // Value-initialised, so the rules a row does not mention stay disabled with zero periods and
    // must come out unchanged.
    AutoBetRules rules{};
    // Cuts the flat list into threes: six numbers give rules 0 and 1, and the loop stops at i = 2
    // because 6 is not below 6.
    for (int i = 0; i * 3 < ranges.size(); ++i)
        rules[size_t(i)] = rule(ranges[i * 3], ranges[i * 3 + 1], i + 1, ranges[i * 3 + 2]);
    // fire() changes the rules in place, so the state before it is kept for the comparison.
    const AutoBetRules before = rules;
    QCOMPARE(AutoBet::fire(rules, sold), fired);
    for (int i = 0; i < 5; ++i) {
        const AutoBetRule &now = rules[size_t(i)];
        const AutoBetRule &was = before[size_t(i)];
        QCOMPARE(now.fired, i == fired);
        // Firing uses up one period of the rule that fired; the others keep theirs, even when
        // their range matched as well.
        QCOMPARE(now.periodsLeft, was.periodsLeft - (i == fired ? 1 : 0));
        QCOMPARE(now.quantity, was.quantity);
    }
}

void TestAutoBet::oncePerPeriodForItsPeriods()
{
    AutoBetRules rules{};
    rules[2] = rule(100, 200, 5, 3);
    int purchases = 0;
    for (int period = 0; period < 6; ++period) {
        // Rearming lets a rule fire again but does not give periods back; otherwise the count
        // below would go on past 3.
        AutoBet::rearm(rules);
        // Many ticks of one period with the sold count in range.
        for (int tick = 0; tick < 10; ++tick)
            purchases += AutoBet::fire(rules, 150) == 2;
        // With three periods to spend, the running total is 1, 2, 3, 3, 3, 3: one purchase per
        // period in spite of ten ticks, and none once the periods are used up.
        QCOMPARE(purchases, qMin(period + 1, 3));
    }
    QCOMPARE(rules[2].periodsLeft, 0);
}

void TestAutoBet::overlappingRulesFireOnConsecutiveTicks()
{
    AutoBetRules rules{};
    // The higher rule is set first to show that the position in the array decides, not the order
    // of assignment.
    rules[3] = rule(0, 50, 4, 1);
    rules[1] = rule(10, 60, 2, 1);
    // A sold count of 20 lies in both ranges. Rule 1 takes the first tick, its fired mark leaves
    // the second to rule 3, and the third finds both used.
    QCOMPARE(AutoBet::fire(rules, 20), 1);
    QCOMPARE(AutoBet::fire(rules, 20), 3);
    QCOMPARE(AutoBet::fire(rules, 20), -1);
}

void TestAutoBet::clearSetsEverythingToZero()
{
    AutoBetRules rules{};
    rules[0] = rule(1, 2, 3, 4);
    // Marked as fired too, since clearing has to reset that mark along with the fields a user can
    // edit.
    rules[0].fired = true;
    AutoBet::clear(rules);
    for (const AutoBetRule &r : rules)
        QVERIFY(!r.enabled && !r.fired && r.low == 0 && r.high == 0 && r.quantity == 0 &&
                r.periodsLeft == 0);
}

void TestAutoBet::itemShowsAndReadsRule()
{
    AutoBetItem item;
    item.setTitle(QStringLiteral("卡位3"));
    QCOMPARE(item.enabledCheck()->text(), QStringLiteral("卡位3"));
    // An item that has not been given a rule starts at one period, not zero.
    QCOMPARE(item.periodsSpin()->value(), 1);
    QCOMPARE(item.quantitySpin()->maximum(), 1000000);
    item.showRule(rule(15, 30, 7, 4));
    QVERIFY(item.enabledCheck()->isChecked());
    QCOMPARE(item.lowEdit()->text(), QStringLiteral("15"));
    QCOMPARE(item.highEdit()->text(), QStringLiteral("30"));
    QCOMPARE(item.quantitySpin()->value(), 7);
    QCOMPARE(item.periodsSpin()->value(), 4);

    // Text that is no number reads as 0, and spaces around a number are ignored, as the checks
    // after readRule() show.
    item.lowEdit()->setText(QStringLiteral("abc"));
    item.highEdit()->setText(QStringLiteral(" 40 "));
    item.quantitySpin()->setValue(9);
    AutoBetRule read = rule(0, 0, 0, 0);
    // The dialog has no field for this mark, so reading a row back must leave it alone. Resetting
    // it would let a rule fire twice in one period.
    read.fired = true;
    item.readRule(read);
    QVERIFY(read.enabled);
    QCOMPARE(read.low, 0);
    QCOMPARE(read.high, 40);
    QCOMPARE(read.quantity, 9);
    // Not edited above, so this is still the 4 that showRule() put there.
    QCOMPARE(read.periodsLeft, 4);
    QVERIFY(read.fired); // left as it was
}

void TestAutoBet::windowAppliesOrDiscards_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("确定") << true;
    QTest::newRow("close button") << false;
}

void TestAutoBet::windowAppliesOrDiscards()
{
    QFETCH(bool, confirm);
    BetWidget bet;
    // An existing rule, which the dialog has to show in its second row and which has to survive
    // both ways of closing.
    bet.autoBetRules()[1] = rule(5, 6, 7, 8);
    // Disabled as it is while the dialog is open, so the check after closing proves that both ways
    // of closing enable it again.
    bet.autoBetButton()->setEnabled(false);
    // Closing deletes it, maybe while the press through the window is still handled.
    QPointer<AutoBetWindow> window = new AutoBetWindow(&bet);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Fills the rows from the widget's rules, so those must be set before this call.
    window->setBetWidget(&bet);
    // 560 wide, or wider where the font needs more room for a rule's row; tall enough for
    // every row down to the button.
    window->layout()->activate();
    QVERIFY(window->height() >= 320);
    QCOMPARE(window->width(), qMax(560, window->layout()->minimumSize().width()));
    QVERIFY(window->rect().contains(window->okButton()->geometry()));
    QVERIFY(window->okButton()->geometry().top() >
            window->stopLossSinceEdit()->geometry().bottom());
    QCOMPARE(window->okButton()->objectName(), QStringLiteral("greenButton"));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(window->item(i)->enabledCheck()->text(), QStringLiteral("卡位%1").arg(i + 1));
    QCOMPARE(window->item(1)->highEdit()->text(), QStringLiteral("6"));
    QVERIFY(!window->item(0)->enabledCheck()->isChecked());

    // Edits a rule that was empty until now: its values can reach the widget only by being
    // applied.
    window->item(4)->enabledCheck()->setChecked(true);
    window->item(4)->lowEdit()->setText(QStringLiteral("100"));
    window->item(4)->highEdit()->setText(QStringLiteral("120"));
    window->item(4)->quantitySpin()->setValue(20);
    window->item(4)->periodsSpin()->setValue(3);
    window->show();
    if (confirm)
        QVERIFY(WidgetTestKit::press(window->okButton()));
    else
        window->exitMainWindow();
    // Either state counts as closed: the pointer turns null once the window is deleted, and before
    // that the window is merely hidden.
    QTRY_VERIFY(!window || !window->isVisible());
    QVERIFY(bet.autoBetButton()->isEnabled());
    const AutoBetRule &fifth = bet.autoBetRules()[4];
    QCOMPARE(fifth.enabled, confirm);
    // After a discard the fifth rule still has its initial zeros, so none of the edits leaked
    // through while typing.
    QCOMPARE(fifth.quantity, confirm ? 20 : 0);
    QCOMPARE(fifth.periodsLeft, confirm ? 3 : 0);
    // On confirm this value has gone out to its row and back; on discard it was not touched.
    QCOMPARE(bet.autoBetRules()[1].quantity, 7);
}

// The daily cap and the stop-loss with its day, as "确定" applies them to the rules and keeps
// them for the sub-account in config.ini; 0 shows as "不限", the day starts at China's today.
void TestAutoBet::limitsKeptPerAccount()
{
    BetWidget bet;
    // Platform and account are set before the dialog opens, because the limits are stored and
    // looked up under both.
    bet.tracker()->setType(PlatformType::Yyg);
    bet.tracker()->setAccountInfo(QStringLiteral("15800001111"), QStringLiteral("一号"));
    // Closing deletes it, maybe while the press through the window is still handled.
    QPointer<AutoBetWindow> window = new AutoBetWindow(&bet);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setBetWidget(&bet);
    QCOMPARE(window->dailyCapSpin()->text(), QStringLiteral("不限"));
    QCOMPARE(window->stopLossSpin()->text(), QStringLiteral("不限"));
    QCOMPARE(window->stopLossSpin()->accessibleName(), QStringLiteral("止损(元)"));
    QCOMPARE(window->stopLossSinceEdit()->date(), ChinaTime::today());
    window->dailyCapSpin()->setValue(300);
    window->stopLossSpin()->setValue(120);
    window->stopLossSinceEdit()->setDate(QDate(2026, 12, 3));
    window->show();
    QVERIFY(WidgetTestKit::press(window->okButton()));
    QTRY_VERIFY(!window || !window->isVisible());

    // First the limits the running buyer uses, then what a newly opened config.ini holds: applying
    // without storing, or the reverse, would fail one of the two.
    const SpendingLimits &applied = bet.autoBuyer()->limits();
    QCOMPARE(applied.dailyCapYuan, 300);
    QCOMPARE(applied.stopLossYuan, 120);
    QCOMPARE(applied.stopLossSince, QDate(2026, 12, 3));
    const SpendingLimits kept =
        SpendingLimits::load(*ConfigFile::open(), PlatformType::Yyg, QStringLiteral("15800001111"));
    QCOMPARE(kept.stopLossYuan, 120);
    QCOMPARE(kept.stopLossSince, QDate(2026, 12, 3));
    // The same account name on the other platform has no stop-loss, so the platform is part of the
    // key.
    QCOMPARE(SpendingLimits::load(*ConfigFile::open(), PlatformType::Netease,
                                  QStringLiteral("15800001111"))
                 .stopLossYuan,
             0);

    // Opened again, the dialog shows what is kept.
    auto *again = new AutoBetWindow(&bet);
    again->setAttribute(Qt::WA_DeleteOnClose);
    again->setBetWidget(&bet);
    // A new dialog on the same widget must start from the stored values, not from the "不限" and
    // today's date that the first one showed.
    QCOMPARE(again->stopLossSpin()->value(), 120);
    QCOMPARE(again->stopLossSinceEdit()->date(), QDate(2026, 12, 3));
    again->close();
}

void TestAutoBet::needsSubAccount_data()
{
    QTest::addColumn<bool>("autoBuy");
    QTest::newRow("购买") << false;
    QTest::newRow("自动购买") << true;
}

void TestAutoBet::needsSubAccount()
{
    QFETCH(bool, autoBuy);
    BetWidget bet;
    // User id 0 means no sub-account has been added. Both buttons must then stop at the toast,
    // before a dialog opens or a purchase starts.
    bet.setUserID(0);
    bet.setType(PlatformType::Netease);
    if (autoBuy)
        bet.onAutoBetClick();
    else
        bet.onBuyClick();
    QCOMPARE(toastTexts(bet), QStringList{QStringLiteral("此功能必须添加小号才能使用")});
    QVERIFY(bet.findChildren<AutoBetWindow *>().isEmpty());
    // The refusal must not leave the button disabled: with no dialog open, nothing would enable it
    // again.
    QVERIFY(bet.autoBetButton()->isEnabled());
    QVERIFY(!bet.purchaser()->isBuying());
}

void TestAutoBet::dialogOpensModal()
{
    BetWidget bet;
    // Any id other than 0 would do to get past the sub-account check.
    bet.setUserID(777);
    bet.onAutoBetClick();
    // Disabled for as long as the dialog is open, so a second one cannot be started from it.
    QVERIFY(!bet.autoBetButton()->isEnabled());
    const QList<AutoBetWindow *> windows = bet.findChildren<AutoBetWindow *>();
    QCOMPARE(windows.size(), 1);
    QVERIFY(windows.first()->isVisible());
    QVERIFY(windows.first()->isModal());
    // The widget owns the dialog as a child, yet it has to be a window of its own and not be drawn
    // inside the widget.
    QVERIFY(windows.first()->isWindow());
    windows.first()->onBet();
    QVERIFY(bet.autoBetButton()->isEnabled());
}

void TestAutoBet::periodAndGoodsChanges()
{
    BetWidget bet;
    bet.autoBetRules()[0] = rule(0, 10, 1, 2);
    bet.autoBetRules()[0].fired = true;
    // The tracker's signals are emitted by hand, so no server or watching is needed to see how the
    // widget reacts.
    emit bet.tracker()->periodChanged(12);
    QVERIFY(!bet.autoBetRules()[0].fired);
    // A new period clears only the fired mark; the two periods left are not touched, since nothing
    // was bought.
    QCOMPARE(bet.autoBetRules()[0].periodsLeft, 2);
    emit bet.tracker()->goodsChanged();
    // Other goods wipe the rules altogether, as ranges chosen for one goods' share count mean
    // nothing for another.
    QVERIFY(!bet.autoBetRules()[0].enabled);
    QCOMPARE(bet.autoBetRules()[0].periodsLeft, 0);
    // The dialog then shows five empty rows.
    AutoBetWindow window;
    window.setBetWidget(&bet);
    for (int i = 0; i < 5; ++i) {
        QVERIFY(!window.item(i)->enabledCheck()->isChecked());
        QCOMPARE(window.item(i)->lowEdit()->text(), QStringLiteral("0"));
        // Showing a cleared rule replaces the item's own starting value of 1 with the rule's 0.
        QCOMPARE(window.item(i)->periodsSpin()->value(), 0);
    }
}

std::unique_ptr<BetWidget> TestAutoBet::watchingWidget(int balance)
{
    // 300 shares with 260 remaining make 40 sold, the value the progress bar is awaited at below.
    m_web->route("GET", "/detail/1234.html",
                 ScriptedReply::ok(FakePages::neteaseDetail(301000009, 300, 260)));
    m_web->route(
        "GET", "/cashier/money/query.do",
        ScriptedReply::json(
            QStringLiteral("{\"code\":0,\"result\":{\"coinbalance\":%1}}").arg(balance).toUtf8()));
    m_web->route("GET", "/bonus/humlist.do", ScriptedReply::json("{\"code\":1}"));
    m_web->route("GET", "/", ScriptedReply::json("{\"Status\":0,\"Lists\":[]}"));
    auto bet = std::make_unique<BetWidget>();
    bet->setUserID(777);
    bet->setCookieStore(QSharedPointer<NetworkCookie>::create());
    bet->setType(PlatformType::Netease);
    bet->setAccountInfo(QStringLiteral("alice"), QStringLiteral("爱丽丝"));
    // An hour between timer ticks keeps the timer from firing during a test, so a rule fires just
    // when the test asks for it.
    bet->tracker()->timer()->setInterval(3600 * 1000); // ticks by hand
    bet->setGoodsID(QStringLiteral("1234"));
    // The balance has to be there before a test buys: a purchase is checked against it, and one
    // not read yet could be refused for the wrong reason.
    if (!TestSupport::waitFor([&] { return bet->tracker()->balance() == balance; }))
        return nullptr;
    bet->onWatch();
    // Fetches the watch page at once instead of waiting for the slowed timer.
    bet->tracker()->onUpdateWatch();
    if (!TestSupport::waitFor([&] { return bet->progressBar()->value() == 40; }))
        return nullptr;
    // Drops the requests of the set-up, so what a test finds recorded afterwards comes from its
    // own actions.
    m_web->clearRequests();
    return bet;
}

void TestAutoBet::tickBuysRuleQuantity()
{
    // Replies for the steps of a purchase. The cart holds the watched goods, the check and the
    // cart update succeed, and the submit and confirm steps answer -1, so the purchase ends in the
    // failure toast awaited below.
    m_web->route("GET", "/cart/index.do", ScriptedReply::ok("<html></html>"));
    m_web->route("GET", "/cart/get.do",
                 ScriptedReply::json("{\"result\":[{\"id\":\"c1\",\"info\":{\"gid\":1234}}]}"));
    m_web->route("POST", "/antiaddi/inf/check.do", ScriptedReply::json("{\"code\":0}"));
    m_web->route("POST", "/cart/update.do", ScriptedReply::json("{\"code\":0}"));
    m_web->route("POST", "/cart/submit.do", ScriptedReply::json("{\"code\":-1}"));
    m_web->route("GET", "/newpay/order/info.do", ScriptedReply::ok("<html></html>"));
    m_web->route("POST", "/newpay/order/confirm.do", ScriptedReply::json("{\"code\":-1}"));
    auto bet = watchingWidget(1000);
    QVERIFY(bet);
    // The spin box says 1, so a 20 in the requests can only have come from the rule.
    QCOMPARE(bet->quantitySpin()->value(), 1);
    // The range 40 to 40 matches exactly the sold count that watchingWidget() waited for.
    bet->autoBetRules()[1] = rule(40, 40, 20, 2);
    bet->onUpdateAutoBet();
    QVERIFY(bet->purchaser()->isBuying());
    QVERIFY(bet->autoBetRules()[1].fired);
    // The spin box changes while the chain runs: the purchase keeps its 20.
    bet->quantitySpin()->setValue(3);
    QTRY_VERIFY(!bet->purchaser()->isBuying());
    QStringList seen;
    // The quantity appears in several requests of one purchase, in the address or in the body, and
    // has to be the same 20 in each.
    for (const RecordedRequest &request : m_web->requests()) {
        if (request.path() == "/cart/index.do")
            QVERIFY2(request.target.contains("&num=20&"), request.target.constData());
        if (request.path() == "/cart/update.do")
            QVERIFY2(request.body.endsWith("&num=20"), request.body.constData());
        if (request.path() == "/antiaddi/inf/check.do")
            QVERIFY2(request.body.contains("\"amount\":20}"), request.body.constData());
        seen << QString::fromLatin1(request.path());
    }
    // The checks in the loop would pass with no requests at all; this makes sure the purchase got
    // as far as the cart update.
    QVERIFY(seen.contains(QStringLiteral("/cart/update.do")));
    // The outcome reached the user.
    QTRY_VERIFY(toastTexts(*bet).contains(QStringLiteral("夺宝失败")));
    // The same period again: no second purchase.
    m_web->clearRequests();
    // The rule still has one of its two periods left and 40 is still in range, so its fired mark
    // is what holds it back here.
    bet->onUpdateAutoBet();
    QVERIFY(!bet->purchaser()->isBuying());
}

void TestAutoBet::refusedPurchaseConsumesRule()
{
    // 5 yuan cannot pay for the 10 shares the rule asks for, so the purchase is refused before a
    // request is sent.
    auto bet = watchingWidget(5);
    QVERIFY(bet);
    bet->autoBetRules()[0] = rule(0, 100, 10, 2);
    bet->onUpdateAutoBet();
    QVERIFY(toastTexts(*bet).contains(QStringLiteral("您的余额不足，不能完成此次购买")));
    // A refusal uses the rule up like a purchase does: it is marked as fired and goes from 2
    // periods to 1. It is therefore not tried again on the next ticks of this period.
    QVERIFY(bet->autoBetRules()[0].fired);
    QCOMPARE(bet->autoBetRules()[0].periodsLeft, 1);
    QVERIFY(!bet->purchaser()->isBuying());
    QTest::qWait(50); // nothing goes to the cart
    for (const RecordedRequest &request : m_web->requests())
        QVERIFY(!request.path().startsWith("/cart/"));
}

QTEST_MAIN(TestAutoBet)
#include "tst_autobet.moc"
