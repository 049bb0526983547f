// The purchase requests and readers as values: order items, reply routing,
// the cashier page, the cart cookies and their domain.
#include "shell/core/HostRoles.h"
#include "tests/support/TestSupport.h"
#include "trend/purchase/NeteasePurchaseChain.h"
#include "trend/purchase/YygPurchaseChain.h"

#include <QtTest>

using namespace NeteasePurchase;

Q_DECLARE_METATYPE(NeteasePurchase::Step)

class TestPurchaseProtocol : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row. Hosts written by yygRoutes() or cookieDomain() must
    // not leak into the next one: cartCookies() writes none and still expects the domain
    // .127.0.0.1. The directory is cleaned first, so the reload cannot pick up an old hosts file.
    void init()
    {
        TestSupport::cleanWorkingDirectory();
        HostRoles::reload();
    }

    void orderItemsAreJson_data()
    {
        QTest::addColumn<QString>("dictId");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<QString>("items");
        QTest::newRow("gid") << QStringLiteral("123") << 1
                             << QStringLiteral("[{\"dictId\":123,\"amount\":1}]");
        QTest::newRow("goods id field")
            << QStringLiteral("2045") << 20 << QStringLiteral("[{\"dictId\":2045,\"amount\":20}]");
        // An empty id becomes the number 0. Writing it through unchanged would give "dictId":,
        // which is not valid JSON.
        QTest::newRow("empty field")
            << QString() << 3 << QStringLiteral("[{\"dictId\":0,\"amount\":3}]");
    }
    void orderItemsAreJson()
    {
        QFETCH(QString, dictId);
        QFETCH(int, quantity);
        QFETCH(QString, items);
        QCOMPARE(orderItems(dictId, quantity), items);
        // The produced text already equals the expected one here, so parsing the expected text
        // proves that the product is JSON too.
        QJsonParseError error;
        QJsonDocument::fromJson(items.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
    }

    void routeFirstPrefixWins_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<NeteasePurchase::Step>("step");
        QTest::newRow("cart") << QStringLiteral("/cart/index.do?gid=1") << Step::Cart;
        QTest::newRow("cart list") << QStringLiteral("/cart/get.do?token=x") << Step::CartList;
        QTest::newRow("check") << QStringLiteral("/antiaddi/inf/check.do") << Step::AntiAddiction;
        QTest::newRow("update") << QStringLiteral("/cart/update.do") << Step::CartUpdate;
        QTest::newRow("submit") << QStringLiteral("/cart/submit.do") << Step::Submit;
        QTest::newRow("order") << QStringLiteral("/newpay/order/info.do") << Step::OrderInfo;
        QTest::newRow("confirm") << QStringLiteral("/newpay/order/confirm.do")
                                 << Step::OrderConfirm;
        QTest::newRow("cashier") << QStringLiteral("/cashier/order/info.do?o=1") << Step::Cashier;
        QTest::newRow("cashier confirm")
            << QStringLiteral("/cashier/order/confirm.do") << Step::CashierConfirm;
        QTest::newRow("result") << QStringLiteral("/newpay/order/result.do?id=1") << Step::Result;
        QTest::newRow("login") << QStringLiteral("/user/login.do") << Step::Other;
        QTest::newRow("case") << QStringLiteral("/Cart/index.do") << Step::Other;
    }
    void routeFirstPrefixWins()
    {
        QFETCH(QString, path);
        QFETCH(NeteasePurchase::Step, step);
        QCOMPARE(route(HostRoles::url(HostRole::NeteaseWeb, path)), step);
    }

    void yygRoutes()
    {
        TestSupport::writeHostsIni({{HostRole::YygCart, QStringLiteral("http://cart.1yyg.com")},
                                    {HostRole::YygTrade, QStringLiteral("http://api.1yyg.com")}});
        QCOMPARE(YygPurchase::route(QStringLiteral("http://cart.1yyg.com/payment.do")),
                 YygPurchase::Step::PaymentPage);
        QCOMPARE(YygPurchase::route(
                     QStringLiteral("http://api.1yyg.com/JPData/API.ashx?action=UserPay&x=1")),
                 YygPurchase::Step::Pay);
        QCOMPARE(
            YygPurchase::route(QStringLiteral("http://api.1yyg.com/JPData/API.ashx?action=Other")),
            YygPurchase::Step::Other);
    }

    void cookieDomain_data()
    {
        QTest::addColumn<QString>("cart");
        QTest::addColumn<QString>("domain");
        QTest::newRow("sub-domain")
            << QStringLiteral("http://cart.1yyg.com") << QStringLiteral(".1yyg.com");
        QTest::newRow("deeper") << QStringLiteral("http://cart.www.1yyg.com")
                                << QStringLiteral(".www.1yyg.com");
        QTest::newRow("bare") << QStringLiteral("http://1yyg.com") << QStringLiteral(".1yyg.com");
        QTest::newRow("address") << QStringLiteral("http://127.0.0.1:61023")
                                 << QStringLiteral(".127.0.0.1");
    }
    void cookieDomain()
    {
        QFETCH(QString, cart);
        QFETCH(QString, domain);
        TestSupport::writeHostsIni({{HostRole::YygCart, cart}});
        QCOMPARE(YygPurchase::cookieDomain(), domain);
    }

    void cartCookies()
    {
        const QList<QNetworkCookie> cookies =
            YygPurchase::cartCookies(QStringLiteral("云购 user"), QStringLiteral("777"),
                                     QStringLiteral("123"), QStringLiteral("999"), 3);
        QCOMPARE(cookies.size(), 3);
        QCOMPARE(cookies.at(0).name(), QByteArray("_uName"));
        QCOMPARE(cookies.at(0).value(), QStringLiteral("云购 user").toUtf8());
        QCOMPARE(cookies.at(1).name(), QByteArray("_CartData_777"));
        QCOMPARE(cookies.at(1).value(), QByteArray("1%7C3%7C123%2C999%2C3"));
        QCOMPARE(cookies.at(2).name(), QByteArray("_CartDataSel"));
        QCOMPARE(cookies.at(2).value(), QByteArray("123%7C3"));
        for (const QNetworkCookie &cookie : cookies) {
            QCOMPARE(cookie.domain(), QStringLiteral(".127.0.0.1"));
            QVERIFY(cookie.path().isEmpty());
            QVERIFY(cookie.isSessionCookie());
        }
    }

    void cashierValues()
    {
        // The spacing, line break and quoting vary on purpose. Values come back trimmed and
        // without quotes, so ' B ' gives B and coin gives 7, and they stay text: money keeps its
        // 0.00. The orderId and cpOrderId keys must not be confused.
        const QString page =
            QStringLiteral("<script>var p = {payType:   'coin', orderId: 'O-1', cpOrderId : 'CP-2',"
                           "\n cpid: 'dd', coin : 7 , money: 0.00 , payToken: 'pt', appType:'web', "
                           "bankId : ' B ', createTime : 179 , end: 0};</script>");
        const CashierForm form = readCashier(page);
        QCOMPARE(form.payType, QStringLiteral("coin"));
        QCOMPARE(form.orderId, QStringLiteral("O-1"));
        QCOMPARE(form.cpOrderId, QStringLiteral("CP-2"));
        QCOMPARE(form.cpid, QStringLiteral("dd"));
        QCOMPARE(form.coin, QStringLiteral("7"));
        QCOMPARE(form.money, QStringLiteral("0.00"));
        QCOMPARE(form.payToken, QStringLiteral("pt"));
        QCOMPARE(form.appType, QStringLiteral("web"));
        QCOMPARE(form.bankId, QStringLiteral("B"));
        QCOMPARE(form.createTime, QStringLiteral("179"));
        // A page without the script gives empty values.
        const CashierForm none = readCashier(QStringLiteral("<html>登录</html>"));
        QVERIFY(none.cpOrderId.isEmpty() && none.createTime.isEmpty());
    }

    void payReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<bool>("hasState");
        QTest::addColumn<int>("state");
        QTest::newRow("paid") << QByteArray("jQuery17({\"state\":0})") << true << true << 0;
        QTest::newRow("refused") << QByteArray("jQuery17({\"state\":10,\"str\":\"x\"})") << true
                                 << true << 10;
        QTest::newRow("digits") << QByteArray("jQuery17({\"state\":\" 3 \"})") << true << true << 3;
        QTest::newRow("negative") << QByteArray("jQuery17({\"state\":-2})") << true << true << -2;
        QTest::newRow("no parentheses") << QByteArray("{\"state\":0}") << false << false << 0;
        QTest::newRow("html") << QByteArray("<html>登录</html>") << false << false << 0;
        QTest::newRow("no state") << QByteArray("jQuery17({\"str\":\"x\"})") << true << false << 0;
        QTest::newRow("text") << QByteArray("jQuery17({\"state\":\"0x\"})") << true << false << 0;
        QTest::newRow("array") << QByteArray("jQuery17({\"state\":[0]})") << true << false << 0;
        QTest::newRow("fraction") << QByteArray("jQuery17({\"state\":-0.25})") << true << false
                                  << 0;
        QTest::newRow("beyond int")
            << QByteArray("jQuery17({\"state\":-2147483649})") << true << false << 0;
        QTest::newRow("int edge") << QByteArray("jQuery17({\"state\":2147483647})") << true << true
                                  << 2147483647;
    }
    void payReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, parsed);
        QFETCH(bool, hasState);
        QFETCH(int, state);
        const YygPurchase::PayReply reply = YygPurchase::readPay(body);
        QCOMPARE(reply.parsed, parsed);
        QCOMPARE(reply.hasState, hasState);
        QCOMPARE(reply.state, state);
    }

    void cashierConfirmReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("answer");
        const int paid = int(CashierAnswer::Paid);
        const int refused = int(CashierAnswer::Refused);
        const int unreadable = int(CashierAnswer::Unreadable);
        QTest::newRow("paid") << QByteArray("{\"code\":0,\"result\":{\"status\":\"SUCCESS\"}}")
                              << paid;
        // The code alone decides. Here it is paid without any result object, while the "no code"
        // row has the status SUCCESS and is still unreadable.
        QTest::newRow("paid, code as text") << QByteArray("{\"code\":\"0\"}") << paid;
        QTest::newRow("refused") << QByteArray("{\"code\":-5,\"msg\":\"支付信息已失效\"}")
                                 << refused;
        QTest::newRow("no code") << QByteArray("{\"result\":{\"status\":\"SUCCESS\"}}")
                                 << unreadable;
        QTest::newRow("code not a number") << QByteArray("{\"code\":\"ok\"}") << unreadable;
        QTest::newRow("code a fraction") << QByteArray("{\"code\":0.5}") << unreadable;
        QTest::newRow("html") << QByteArray("<html>登录</html>") << unreadable;
        // The code 0 can be seen in the text, but the JSON is incomplete, so nothing in it counts.
        QTest::newRow("cut") << QByteArray("{\"code\":0,\"res") << unreadable;
        QTest::newRow("empty") << QByteArray() << unreadable;
    }
    void cashierConfirmReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, answer);
        QCOMPARE(int(readCashierConfirm(body)), answer);
    }
};

QTEST_GUILESS_MAIN(TestPurchaseProtocol)
#include "tst_purchaseprotocol.moc"
