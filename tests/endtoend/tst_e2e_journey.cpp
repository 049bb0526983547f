// One user's whole way through Miradesk against a real Mirasim, in order: sign in
// through the login window, attach a NetEase sub-account in the add dialog, open
// its dashboard, watch a goods item, buy by hand, let a "卡位" rule buy the rest
// of the period, win it when Mirasim draws, see the win announced once and in the
// record tabs, the profit table and the ranking. Then Miraboot brings an
// installation up to Mirasim's update manifest and starts the main program. At
// the end no secret of the run is in log.txt, in any encoding it travels in.
#include "accounts/ListItemProtocol.h"
#include "accounts/PlatformType.h"
#include "accounts/UserInfoListItem.h"
#include "accounts/add/AddAccountWindow.h"
#include "desk/MainWindow.h"
#include "launcher/core/UpdateManifest.h"
#include "records/BalanceRecordWidget.h"
#include "records/DashboardWindow.h"
#include "records/RankingWidget.h"
#include "records/RecordListTab.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogHandler.h"
#include "shell/core/ReplyDecoding.h"
#include "shell/messages/ToastWidget.h"
#include "signin/VendorProtocol.h"
#include "tests/launcher/UpdateFixture.h"
#include "tests/support/DemoAccount.h"
#include "tests/support/DemoDesk.h"
#include "tests/support/MirasimProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"
#include "trend/AutoBetWindow.h"
#include "trend/BetWidget.h"
#include "trend/Purchaser.h"
#include "trend/TrendTracker.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

// Lets a PurchaseOutcome travel in a QVariant, which is how QSignalSpy keeps signal arguments. The
// macro must stand outside any namespace.
Q_DECLARE_METATYPE(PurchaseOutcome)

namespace {

using LauncherFiles::readFile;
using LauncherFiles::statusLines;
using LauncherFiles::writeFile;

// Short names for two static helpers of MirasimProcess, which read the list and the numbers in its
// JSON answers.
const auto listOf = &MirasimProcess::listOf;
const auto number = &MirasimProcess::number;

// The sub-account the journey attaches: taken off the vendor's list first, so
// that adding it is new.
const QString kAccount = QStringLiteral("qingfeng2016@mira163.test");
// The tests pass this number to the admin queries as the platform and turn it into a tab with
// PlatformType::tabIndex.
const int kType = PlatformType::Netease;
const QByteArray kVendorPassword = DemoAccount::kPassword;
// Money is counted in cents: 50000 is 500 yuan, enough for 500 shares at 100 cents.
const qint64 kStartCents = 50000;

QStringList toastTexts(const QWidget *owner)
{
    return WidgetTestKit::toastTexts(owner);
}

// Every form a secret can take in a log line: as is, percent-encoded (either
// case), base64 (plain and URL-safe), hex (either case) and inside a JSON string.
QByteArrayList encodings(const QByteArray &secret)
{
    // Qt gives the JSON escaping only for a whole document, so the secret is wrapped in an array
    // and the wrapping cut off again. For a"b the document is ["a\"b"]; mid(2) drops the opening
    // bracket and quote, chop(2) the closing ones, and a\"b remains.
    QByteArray json =
        QJsonDocument(QJsonArray{QString::fromUtf8(secret)}).toJson(QJsonDocument::Compact).mid(2);
    json.chop(2);
    // Qt writes a slash as it is, but JSON also allows it with a backslash in front, so that
    // spelling gets a form of its own.
    QByteArray slashEscaped = json;
    slashEscaped.replace("/", "\\/");
    // Percent-encoding appears twice on purpose: once with each reserved character encoded, and
    // once with those that a URL may carry unencoded left alone.
    QByteArrayList forms{
        secret,
        secret.toPercentEncoding(),
        secret.toPercentEncoding().toLower(),
        QUrl::toPercentEncoding(QString::fromUtf8(secret), "!$&'()*+,;=:@/"),
        secret.toBase64(),
        secret.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
        secret.toHex(),
        secret.toHex().toUpper(),
        json,
        slashEscaped};
    // Many forms coincide: a secret of plain letters and digits is its own percent-encoded and
    // JSON form. std::unique removes only equal neighbours, so the list must be sorted first.
    std::sort(forms.begin(), forms.end());
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    return forms;
}

} // namespace

class TestEndToEndJourney : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the folder, declared first, goes last, after the
    // simulator and the windows that use it.
    QTemporaryDir m_work; // the program's working folder: log.txt, config.ini, win.ini
    MirasimProcess m_sim;
    DemoDesk m_desk;
    QNetworkAccessManager m_network;
    // Read before the journey's account is taken off the list, so it still holds that account's
    // password and nickname for the add dialog.
    QList<VendorProtocol::ListEntry> m_seeded;
    // Grows from step to step and may hold duplicates or empty values; logHoldsNoSecret tidies it
    // before the search.
    QByteArrayList m_secrets;

    // What the journey did, for the later steps.
    DashboardWindow *m_dashboard = nullptr;
    qint64 m_uid = 0;
    QString m_nickname;
    qint64 m_goods = 0;
    int m_total = 0;
    // The simulator's own key of the period, used in admin queries. m_period is the number the
    // windows show; the two must not be mixed up.
    qint64 m_periodRow = 0;
    QString m_period;
    // Set by buyByHand. ruleBuysTheRest uses it both as the sold count that triggers the rule and
    // to work out what is left to buy.
    int m_handShares = 0;
    int m_winsBefore = 0;

    MainWindow *mainWindow() const { return m_desk.mainWindow(); }
    // Null until dashboardWatchesGoods has opened the dashboard.
    BetWidget *trend() const { return m_dashboard ? m_dashboard->trendTab() : nullptr; }

    // Posts one vendor action and waits for the answer. A failed or late reply is not reported
    // here: the caller gets whatever bytes have arrived, perhaps none, and must check that they
    // parse.
    QByteArray vendor(const QString &action, const QByteArray &body)
    {
        QNetworkReply *reply =
            m_network.post(Http::desktopRequest(VendorProtocol::actionUrl(action)), body);
        TestSupport::waitFor([reply] { return reply->isFinished(); }, 15000);
        const QByteArray answer = reply->readAll();
        // The caller of post() owns the reply. It is released later through the event loop,
        // because it may still have events under way.
        reply->deleteLater();
        return answer;
    }

    // Asks the simulator afresh at each call, so the balance and win count are current. If the
    // account is not listed the result is an empty object.
    QJsonObject accountRecord() const
    {
        for (const QJsonValue &value :
             listOf(m_sim.adminGet(QStringLiteral("/admin/accounts?platform=%1").arg(kType)))) {
            if (value.toObject().value(QStringLiteral("account")).toString() == kAccount)
                return value.toObject();
        }
        return {};
    }

    // Finds the period still selling for the watched goods. None, or more than one, gives an empty
    // object, so a caller needs to test only isEmpty().
    QJsonObject periodOnSale() const
    {
        const QJsonArray list = listOf(m_sim.adminGet(
            QStringLiteral("/admin/periods?goods=%1&platform=%2&state=0").arg(m_goods).arg(kType)));
        return list.size() == 1 ? list.first().toObject() : QJsonObject();
    }

    // Does not filter by state, so the same period can be followed from being on sale through sold
    // out (1) to drawn (2).
    QJsonObject periodByRow(qint64 row) const
    {
        for (const QJsonValue &value : listOf(m_sim.adminGet(
                 QStringLiteral("/admin/periods?goods=%1&platform=%2").arg(m_goods).arg(kType)))) {
            if (number(value.toObject().value(QStringLiteral("row"))) == row)
                return value.toObject();
        }
        return {};
    }

    // One account can buy into a period several times, so the shares of its purchases are added
    // up: 2 by hand and later the rest by the rule.
    int sharesBought(qint64 periodRow) const
    {
        int shares = 0;
        for (const QJsonValue &value :
             listOf(m_sim.adminGet(QStringLiteral("/admin/purchases?period=%1").arg(periodRow)))) {
            if (number(value.toObject().value(QStringLiteral("uid"))) == m_uid)
                shares += int(number(value.toObject().value(QStringLiteral("count"))));
        }
        return shares;
    }

    // One line of the expected ranking. The amount is the summed price of the goods won, not the
    // money spent.
    struct Ranked
    {
        qint64 uid = 0;
        QString nickname;
        int wins = 0;
        qint64 amount = 0;
    };

    // Today's winners of the platform as Mirasim's records give them, most wins
    // first (then prize value, then user id).
    QList<Ranked> rankingFromRecords() const
    {
        // A period names its goods only by id, so the prices are collected first to value each
        // win.
        QHash<qint64, qint64> prices;
        for (const QJsonValue &value :
             listOf(m_sim.adminGet(QStringLiteral("/admin/goods?platform=%1").arg(kType))))
            prices.insert(number(value.toObject().value(QStringLiteral("id"))),
                          number(value.toObject().value(QStringLiteral("price"))));
        // The window is the last 24 hours of simulated time. The computer's own clock would be
        // wrong here, since the simulator's stands still unless the test moves it.
        const qint64 since = number(m_sim.adminGet(QStringLiteral("/admin/status"))
                                        .value(QStringLiteral("simTimeMs"))) -
                             24LL * 3600 * 1000;
        QHash<qint64, Ranked> byUid;
        // The high limit asks for the drawn periods in one answer, so that no win is missing from
        // the count.
        for (const QJsonValue &value : listOf(m_sim.adminGet(
                 QStringLiteral("/admin/periods?platform=%1&state=2&limit=100000").arg(kType)))) {
            const QJsonObject period = value.toObject();
            if (number(period.value(QStringLiteral("drawAtMs"))) < since)
                continue;
            // The hash creates an empty entry at a user's first win, and later wins add to it.
            Ranked &entry = byUid[number(period.value(QStringLiteral("winnerUid")))];
            entry.uid = number(period.value(QStringLiteral("winnerUid")));
            entry.nickname = period.value(QStringLiteral("winnerNickname")).toString();
            ++entry.wins;
            entry.amount += prices.value(number(period.value(QStringLiteral("goods"))));
        }
        QList<Ranked> ranked = byUid.values();
        // Equal wins are settled by amount and equal amounts by the lower user id. With 2 wins
        // each, 500 comes before 300. The id makes the order complete, which matters because the
        // hash yields its values in no fixed order.
        std::sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
            if (a.wins != b.wins)
                return a.wins > b.wins;
            return a.amount != b.amount ? a.amount > b.amount : a.uid < b.uid;
        });
        return ranked;
    }

    void collectCookies(const NetworkCookie *store)
    {
        for (const QNetworkCookie &cookie : store->getCookies()) {
            // Very short values are left out: a cookie such as "1" would occur in the log by
            // chance and be taken for a leak.
            if (cookie.value().size() >= 6)
                m_secrets << cookie.value();
        }
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<PurchaseOutcome>();
        QVERIFY(m_work.isValid());
        // log.txt, config.ini and win.ini are opened relative to the current folder, so this must
        // come before the log handler is installed and any window is made.
        QVERIFY(QDir::setCurrent(m_work.path()));
        // Sends per-user data and settings into the temporary folder as well, so the run neither
        // reads nor changes those of the person running it. This has to be set before those paths
        // are first used.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_work.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_work.filePath(QStringLiteral("config"))));
        TestSupport::cleanWorkingDirectory();
        LogHandler::install();
        // The clock stands still: only the test moves it.
        QVERIFY2(m_sim.start(53, {QStringLiteral("--speed"), QStringLiteral("0")}),
                 qPrintable(m_sim.errorText()));
        m_sim.installHostsIni();

        // The vendor's list with every sub-account's password, then the journey's
        // account off it.
        const VendorProtocol::LoginReply login = VendorProtocol::readLogin(
            vendor(QStringLiteral("login"),
                   VendorProtocol::loginBody(DemoAccount::mobile(),
                                             QString::fromLatin1(kVendorPassword))));
        // The status has meaning only in a reply that parsed, so the two are checked in this
        // order.
        QVERIFY(login.parsed);
        QCOMPARE(login.status, 0);
        m_seeded = VendorProtocol::readList(
                       vendor(QStringLiteral("listacc"), VendorProtocol::listBody(login.token)))
                       .entries;
        QVERIFY(m_seeded.size() > 2);
        bool found = false;
        for (const VendorProtocol::ListEntry &entry : qAsConst(m_seeded)) {
            QVERIFY(!entry.pwd.isEmpty());
            // The passwords of all listed accounts are secrets, even of those the journey never
            // signs in by hand.
            m_secrets << entry.pwd.toUtf8();
            // The same account name could exist on two platforms, so the type must match too.
            found = found || (entry.account == kAccount && entry.type == kType);
        }
        QVERIFY(found);
        bool ok = false;
        // The list above was read first on purpose: after this call the vendor no longer gives out
        // the account's password.
        const QJsonObject removed = Reply::parseObject(
            vendor(QStringLiteral("delaccount"),
                   ListItemProtocol::deleteAccountBody(kAccount, kType, login.token)),
            &ok);
        QVERIFY(ok);
        QCOMPARE(Reply::integer(removed, QStringLiteral("status")), 0);
        // The MD5 digest is listed separately, because encodings() derives only other spellings of
        // a value, not hashes of it. The token is the one of this preparatory login.
        m_secrets << kVendorPassword
                  << QCryptographicHash::hash(kVendorPassword, QCryptographicHash::Md5).toHex()
                  << login.token.toUtf8();
    }

    // The windows close before the simulator stops, so they do not go on asking a server that is
    // gone. Qt Test calls this slot even after a failed step.
    void cleanupTestCase()
    {
        m_desk.close();
        m_sim.stop();
    }

    void signInOpensMainWindow()
    {
        QVERIFY(m_desk.signIn());
        QVERIFY(mainWindow()->isVisible());
        QVERIFY(!mainWindow()->token().isEmpty());
        // The window has signed in by itself and may hold another token than the one in
        // initTestCase, so it is added too.
        m_secrets << mainWindow()->token().toUtf8();
        // Proves that the account is really off the list, so its arrival in the next step comes
        // from the dialog.
        for (const SubAccount &record : mainWindow()->subAccounts())
            QVERIFY(record.account != kAccount);
        // The next step counts list rows, so loading must be over, or a late row could be mistaken
        // for the added account.
        QVERIFY(TestSupport::waitFor([this] { return mainWindow()->allLoaded(); }, 20000));
    }

    void addAccountAttachesIt()
    {
        VendorProtocol::ListEntry seeded;
        for (const VendorProtocol::ListEntry &entry : qAsConst(m_seeded))
            if (entry.account == kAccount)
                seeded = entry;
        MainWindow *main = mainWindow();
        QListWidget *list = main->list(PlatformType::tabIndex(kType));
        const int before = list->count();
        main->tabWidget()->setCurrentIndex(PlatformType::tabIndex(kType));
        main->onAddAccount();
        const QList<AddAccountWindow *> dialogs = main->findChildren<AddAccountWindow *>();
        QCOMPARE(dialogs.size(), 1);
        AddAccountWindow *dialog = dialogs.first();
        QCOMPARE(dialog->platformCombo()->currentData().toInt(), kType);
        dialog->accountEdit()->setText(kAccount);
        dialog->passwordEdit()->setText(seeded.pwd);
        QVERIFY(WidgetTestKit::press(dialog->addButton()));
        QVERIFY(TestSupport::waitFor([&] { return list->count() == before + 1; }, 20000));
        QVERIFY(!dialog->isVisible());

        QModelIndex index;
        UserInfoListItem *item = m_desk.signedInItem(kType, kAccount, &index);
        QVERIFY(item);
        QCOMPARE(item->subAccount().nickname, seeded.nickname);
        m_uid = item->subAccount().uid;
        m_nickname = item->subAccount().nickname;
        QCOMPARE(m_uid, number(accountRecord().value(QStringLiteral("uid"))));
    }

    void dashboardWatchesGoods()
    {
        // Money for a whole period of the goods, before the dashboard reads the balance.
        QCOMPARE(m_sim
                     .adminPost(QStringLiteral("/admin/balance?platform=%1&account=%2&cents=%3")
                                    .arg(kType)
                                    .arg(QString::fromUtf8(QUrl::toPercentEncoding(kAccount)))
                                    .arg(kStartCents))
                     .value(QStringLiteral("status"))
                     .toInt(-1),
                 0);
        m_dashboard = m_desk.openDashboard(kType, kAccount);
        QVERIFY(m_dashboard);
        QVERIFY(m_dashboard->isVisible());
        QCOMPARE(m_dashboard->account().uid, m_uid);

        // The goods of one-yuan shares with the fewest shares per period: the
        // journey buys a whole period of it.
        QJsonObject smallest;
        for (const QJsonValue &value :
             listOf(m_sim.adminGet(QStringLiteral("/admin/goods?platform=%1").arg(kType)))) {
            const QJsonObject goods = value.toObject();
            if (number(goods.value(QStringLiteral("unit"))) > 1)
                continue;
            if (smallest.isEmpty() || number(goods.value(QStringLiteral("total"))) <
                                          number(smallest.value(QStringLiteral("total"))))
                smallest = goods;
        }
        m_goods = number(smallest.value(QStringLiteral("id")));
        m_total = int(number(smallest.value(QStringLiteral("total"))));
        QVERIFY(m_goods > 0);
        QVERIFY(m_total > 2 && m_total * 100 <= kStartCents);
        // Buyers fill and draw the period on sale; the next one opens with nothing sold
        // and nobody buys while the clock stands still.
        QCOMPARE(m_sim.adminPost(QStringLiteral("/admin/sellout?goods=%1&draw=1").arg(m_goods))
                     .value(QStringLiteral("status"))
                     .toInt(-1),
                 0);
        const QJsonObject period = periodOnSale();
        QVERIFY(!period.isEmpty());
        QCOMPARE(number(period.value(QStringLiteral("sold"))), qint64(0));
        m_periodRow = number(period.value(QStringLiteral("row")));
        m_period = QString::number(number(period.value(QStringLiteral("period"))));
        m_winsBefore = int(number(accountRecord().value(QStringLiteral("wins"))));
        BetWidget *bet = trend();
        bet->goodsIdEdit()->setText(QString::number(m_goods));
        QVERIFY(WidgetTestKit::press(bet->watchButton()));
        QVERIFY(bet->tracker()->isWatching());
        QVERIFY(TestSupport::waitFor(
            [&] {
                return bet->periodLabel()->text() ==
                           QStringLiteral("<b>正在进行第【%1】期</b>").arg(m_period) &&
                       bet->buyButton()->isEnabled() && bet->progressBar()->maximum() == m_total;
            },
            15000));
        QCOMPARE(bet->progressBar()->value(), 0);
        QVERIFY(TestSupport::waitFor(
            [&] {
                return bet->balanceLabel()->text().startsWith(
                    QStringLiteral("余额：%1\n").arg(kStartCents / 100));
            },
            15000));
    }

    void buyByHand()
    {
        BetWidget *bet = trend();
        QSignalSpy outcomes(bet->purchaser(), &Purchaser::finished);
        m_handShares = 2;
        bet->quantitySpin()->setValue(m_handShares);
        QVERIFY(WidgetTestKit::press(bet->buyButton()));
        QVERIFY(toastTexts(bet).contains(QStringLiteral("下单指令已发送")));
        QVERIFY(TestSupport::waitFor([&] { return outcomes.size() == 1; }, 15000));
        QCOMPARE(outcomes.first().first().value<PurchaseOutcome>().kind,
                 PurchaseOutcome::Succeeded);
        QVERIFY(toastTexts(bet).contains(QStringLiteral("参与成功")));
        QCOMPARE(sharesBought(m_periodRow), m_handShares);
        QCOMPARE(number(accountRecord().value(QStringLiteral("balanceCents"))),
                 kStartCents - m_handShares * 100);
        // The tab sees its own shares sold.
        QVERIFY(TestSupport::waitFor([&] { return bet->progressBar()->value() == m_handShares; },
                                     15000));
    }

    // A "卡位" rule set in its dialog buys the rest of the period once the sold
    // count is where the hand purchase left it.
    void ruleBuysTheRest()
    {
        BetWidget *bet = trend();
        const int rest = m_total - m_handShares;
        QSignalSpy outcomes(bet->purchaser(), &Purchaser::finished);
        // NetEase's cart update takes the quantity box's number.
        bet->quantitySpin()->setValue(rest);
        QVERIFY(WidgetTestKit::press(bet->autoBetButton()));
        const QList<AutoBetWindow *> dialogs = bet->findChildren<AutoBetWindow *>();
        QCOMPARE(dialogs.size(), 1);
        AutoBetWindow *dialog = dialogs.first();
        QVERIFY(dialog->isVisible());
        AutoBetItem *row = dialog->item(0);
        row->enabledCheck()->setChecked(true);
        row->lowEdit()->setText(QString::number(m_handShares));
        row->highEdit()->setText(QString::number(m_handShares));
        row->quantitySpin()->setValue(rest);
        row->periodsSpin()->setValue(1);
        QVERIFY(WidgetTestKit::press(dialog->okButton()));
        QVERIFY(bet->autoBetButton()->isEnabled());
        QCOMPARE(bet->autoBetRules()[0].quantity, rest);

        QVERIFY(TestSupport::waitFor([&] { return outcomes.size() == 1; }, 15000));
        QCOMPARE(outcomes.first().first().value<PurchaseOutcome>().kind,
                 PurchaseOutcome::Succeeded);
        QCOMPARE(bet->autoBetRules()[0].periodsLeft, 0);
        // The account holds every share of the period: it is sold out and waits for its draw.
        QCOMPARE(sharesBought(m_periodRow), m_total);
        QCOMPARE(number(periodByRow(m_periodRow).value(QStringLiteral("state"))), qint64(1));
        // What the cart and the cashier set stays secret.
        const QList<QNetworkCookie> cookies = bet->tracker()->cookieStore()->getCookies();
        QVERIFY(std::any_of(cookies.begin(), cookies.end(), [](const QNetworkCookie &cookie) {
            return cookie.name().startsWith("CASHIER_TOKEN") && !cookie.value().isEmpty();
        }));
        collectCookies(bet->tracker()->cookieStore());
    }

    void winAnnouncedOnce()
    {
        BetWidget *bet = trend();
        QSignalSpy wins(bet->tracker(), &TrendTracker::won);
        QVERIFY(m_sim.advanceClock(50));
        const QJsonObject drawn = periodByRow(m_periodRow);
        QCOMPARE(number(drawn.value(QStringLiteral("state"))), qint64(2));
        QCOMPARE(number(drawn.value(QStringLiteral("winnerUid"))), m_uid);
        QCOMPARE(drawn.value(QStringLiteral("winnerNickname")).toString(), m_nickname);

        QVERIFY(TestSupport::waitFor([&] { return wins.size() == 1; }, 15000));
        QCOMPARE(wins.first().at(0).toString(), m_period);
        QCOMPARE(wins.first().at(1).toString(), QString::number(m_goods));
        const QString congratulation =
            QStringLiteral("恭喜，您中了第%1期 %2").arg(m_period, bet->goodsNameLabel()->text());
        QVERIFY(toastTexts(bet).contains(congratulation));
        // The chart lists the period with the account as winner of every share.
        const QVector<TrendPoint> points = bet->tracker()->chart().points;
        const auto point = std::find_if(points.begin(), points.end(),
                                        [&](const TrendPoint &p) { return p.period == m_period; });
        QVERIFY(point != points.end());
        QCOMPARE(point->winner, m_nickname);
        QCOMPARE(point->buyCount, QString::number(m_total));
        QSettings record(QStringLiteral("win.ini"), QSettings::IniFormat);
        QCOMPARE(record.value(m_period + QString::number(m_goods)).toString(), QStringLiteral("1"));

        // The period stays in the chart's list on every tick: no second announcement.
        QSignalSpy ticks(bet->tracker(), &TrendTracker::autoBetTick);
        QVERIFY(TestSupport::waitFor([&] { return ticks.size() >= 3; }, 20000));
        QCOMPARE(wins.size(), 1);
        QCOMPARE(number(accountRecord().value(QStringLiteral("wins"))), qint64(m_winsBefore + 1));
        QVERIFY(WidgetTestKit::press(bet->watchButton()));
        QVERIFY(!bet->tracker()->isWatching());
    }

    void recordsShowPurchaseAndWin()
    {
        // Purchases: the period of the journey with every share of it.
        BuyRecordWidget *buys = m_dashboard->buyRecordTab();
        buys->countCombo()->setCurrentIndex(0);
        WidgetTestKit::chooseTab(m_dashboard->tabWidget(), buys);
        QVERIFY(WidgetTestKit::press(buys->watchButton()));
        QTRY_VERIFY_WITH_TIMEOUT(buys->table()->rowCount() > 0, 10000);
        int bought = 0;
        for (int row = 0; row < buys->table()->rowCount(); ++row) {
            if (buys->table()->item(row, 1)->text() == m_period) {
                QCOMPARE(buys->table()->item(row, 0)->text(), QString::number(m_goods));
                bought += buys->table()->item(row, 3)->text().toInt();
            }
        }
        QCOMPARE(bought, m_total);

        // Wins: the period once.
        WinRecordWidget *wins = m_dashboard->winRecordTab();
        wins->countCombo()->setCurrentIndex(0);
        WidgetTestKit::chooseTab(m_dashboard->tabWidget(), wins);
        QVERIFY(WidgetTestKit::press(wins->watchButton()));
        QTRY_VERIFY_WITH_TIMEOUT(wins->table()->rowCount() > 0, 10000);
        int listed = 0;
        for (int row = 0; row < wins->table()->rowCount(); ++row) {
            if (wins->table()->item(row, 1)->text() == m_period) {
                ++listed;
                QCOMPARE(wins->table()->item(row, 0)->text(), QString::number(m_goods));
                QCOMPARE(wins->table()->item(row, 3)->text().toInt(), m_total);
            }
        }
        QCOMPARE(listed, 1);

        // Profit: the goods' row counts the journey's period and its win, as Mirasim
        // records them for the last week.
        int periods = 0;
        int won = 0;
        int shares = 0;
        for (const QJsonValue &value : listOf(m_sim.adminGet(
                 QStringLiteral("/admin/periods?goods=%1&platform=%2").arg(m_goods).arg(kType)))) {
            const QJsonObject period = value.toObject();
            const int mine = sharesBought(number(period.value(QStringLiteral("row"))));
            if (mine == 0)
                continue;
            ++periods;
            shares += mine;
            if (number(period.value(QStringLiteral("state"))) == 2 &&
                number(period.value(QStringLiteral("winnerUid"))) == m_uid)
                ++won;
        }
        QVERIFY(periods >= 1 && won >= 1);
        BalanceRecordWidget *profit = m_dashboard->balanceRecordTab();
        profit->rangeCombo()->setCurrentIndex(1);
        WidgetTestKit::chooseTab(m_dashboard->tabWidget(), profit);
        QVERIFY(WidgetTestKit::press(profit->startButton()));
        QTRY_VERIFY_WITH_TIMEOUT(profit->startButton()->isEnabled(), 30000);
        QTableWidget *table = profit->table();
        int goodsRow = -1;
        for (int row = 0; row + 1 < table->rowCount(); ++row)
            if (table->item(row, 0)->text() == QString::number(m_goods))
                goodsRow = row;
        QVERIFY(goodsRow >= 0);
        QCOMPARE(table->item(goodsRow, 2)->text().toInt(), periods);
        QCOMPARE(table->item(goodsRow, 3)->text().remove(QLatin1Char(',')).toInt(), shares);
        QCOMPARE(table->item(goodsRow, 4)->text().toInt(), won);
        QCOMPARE(table->item(table->rowCount() - 1, 1)->text(), QStringLiteral("总计"));

        // Ranking by wins of today: the account among the winners with this win counted.
        const QList<Ranked> expected = rankingFromRecords();
        int place = -1;
        for (int i = 0; i < expected.size(); ++i)
            if (expected.at(i).uid == m_uid)
                place = i;
        QVERIFY(place >= 0);
        QVERIFY2(place < 100, qPrintable(QString::number(place))); // the tab asks for 100 rows
        RankingWidget *ranking = m_dashboard->rankingTab();
        ranking->orderCombo()->setCurrentIndex(1);
        ranking->periodCombo()->setCurrentIndex(0);
        WidgetTestKit::chooseTab(m_dashboard->tabWidget(), ranking);
        QVERIFY(WidgetTestKit::press(ranking->watchButton()));
        QTableWidget *ranks = ranking->table();
        QTRY_COMPARE_WITH_TIMEOUT(ranks->rowCount(), qMin(100, expected.size()), 10000);
        QCOMPARE(ranks->item(place, 1)->text(), m_nickname);
        QCOMPARE(ranks->item(place, 2)->text().toInt(), expected.at(place).wins);
        QVERIFY(expected.at(place).wins >= 1);
        for (int row = 0; row < ranks->rowCount(); ++row)
            QCOMPARE(ranks->item(row, 2)->text().toInt(), expected.at(row).wins);
        collectCookies(m_dashboard->trendTab()->tracker()->cookieStore());
    }

    // Miraboot brings an installation up to Mirasim's update manifest and starts the
    // main program (a stand-in that records its start).
    void mirabootUpdatesAndStarts()
    {
        QTemporaryDir install;
        QVERIFY(install.isValid());
        const QString data = m_sim.dataDir();
        const QString published = data + QStringLiteral("/update/files");
        // The new files must be in place before the publish call, which makes the manifest for
        // them.
        writeFile(published + QStringLiteral("/app.dat"), "application data, version 2\n");
        // The length is given explicitly because the content has a zero byte in it; without it the
        // array would end after "MZ". The 11 bytes run from M to the final 2.
        writeFile(published + QStringLiteral("/plugins/lib.dll"),
                  QByteArray("MZ\0\x90 lib v2", 11));
        QCOMPARE(m_sim.adminPost(QStringLiteral("/admin/update/publish"))
                     .value(QStringLiteral("status"))
                     .toInt(-1),
                 0);
        QVERIFY(QFile::copy(QStringLiteral(FAKE_MIRADESK),
                            install.filePath(QStringLiteral("Miradesk"))));
        // The copy needs the execute right, or the launcher could not start it.
        QVERIFY(QFile::setPermissions(install.filePath(QStringLiteral("Miradesk")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::copy(m_sim.hostsFile(), install.filePath(QStringLiteral("hosts.ini"))));
        QVERIFY(QFile::copy(data + QStringLiteral("/update.pub"),
                            install.filePath(QStringLiteral("update.pub"))));
        // An older app.dat is to be replaced, while plugins/lib.dll does not exist in the
        // installation at all, so both an update and a new file in a subfolder are covered.
        writeFile(install.filePath(QStringLiteral("app.dat")), "application data, version 1\n");

        const UpdateManifest manifest =
            UpdateManifest::parse(readFile(data + QStringLiteral("/update/update.xml")));
        QCOMPARE(manifest.status, UpdateManifest::Ok);
        // The expected status lines are worked out from the manifest in its own order: the start
        // line, one line for each file that differs, and the closing line. Files that already
        // agree must not be downloaded, so an extra line fails the test as well.
        QStringList expected{QStringLiteral("开始下载")};
        QStringList changed;
        for (const ManifestEntry &entry : manifest.files) {
            const QString relative =
                entry.dir.isEmpty() ? entry.name : entry.dir + QLatin1Char('/') + entry.name;
            // Compares content before the launcher runs; afterwards the two sides should be the
            // same and nothing would be left to expect.
            if (readFile(install.filePath(relative)) !=
                readFile(published + QLatin1Char('/') + relative)) {
                changed << relative;
                // The status line gives the bare file name, although the comparison and the copy
                // use the path with its folder.
                expected << QStringLiteral("正在下载：") + entry.name;
            }
        }
        expected << QStringLiteral("更新已完成");
        QVERIFY(changed.contains(QStringLiteral("app.dat")));
        QVERIFY(changed.contains(QStringLiteral("plugins/lib.dll")));

        QProcess launcher;
        launcher.setWorkingDirectory(install.path());
        launcher.start(QStringLiteral(MIRABOOT), QStringList());
        // The launcher must end by itself after starting the main program; one that stays open
        // runs into the time limit and fails.
        QVERIFY(launcher.waitForFinished(30000));
        // Both output streams are joined, so it does not matter on which of them the launcher
        // writes its status.
        QCOMPARE(statusLines(launcher.readAllStandardError() + launcher.readAllStandardOutput()),
                 expected);
        for (const QString &relative : qAsConst(changed))
            QCOMPARE(readFile(install.filePath(relative)),
                     readFile(published + QLatin1Char('/') + relative));
        // The started program runs on its own and may write its file after the launcher has ended,
        // so the file is awaited. The folder in it shows that the program was started in the
        // installation.
        QVERIFY(TestSupport::waitFor(
            [&] {
                return readFile(install.filePath(QStringLiteral("miradesk-started.txt")))
                    .contains("folder=" + QFile::encodeName(install.path()));
            },
            10000));
    }

    // Everything secret the run used, in every encoding, is absent from log.txt.
    void logHoldsNoSecret()
    {
        // Each account in the main window has a cookie store of its own, apart from the
        // dashboard's, so these are gathered as well.
        for (UserInfoListItem *item :
             mainWindow()->findChildren<UserInfoListItem *>(QString(), Qt::FindChildrenRecursively))
            collectCookies(item->cookieStore().data());
        const QByteArray log = TestSupport::readLog();
        // These checks prove that the log really recorded the run. An empty or nearly empty log
        // would hold no secret either, and the search would mean nothing.
        QVERIFY(log.contains("LoginWindow reply:"));
        QVERIFY(log.contains("act=addaccount"));
        QVERIFY(log.size() > 10000);
        // An empty value is found at position 0 of any log and would be reported as a leak.
        m_secrets.removeAll(QByteArray());
        // Several steps add the same token or cookie; sorting puts equal values side by side so
        // that unique can remove them.
        std::sort(m_secrets.begin(), m_secrets.end());
        m_secrets.erase(std::unique(m_secrets.begin(), m_secrets.end()), m_secrets.end());
        QVERIFY(m_secrets.size() > 10);
        QStringList leaks;
        for (const QByteArray &secret : qAsConst(m_secrets)) {
            // One secret is looked for in each of its spellings, so a value logged inside a URL or
            // a JSON body is found too.
            for (const QByteArray &form : encodings(secret)) {
                const int at = log.indexOf(form);
                // Keeps up to 80 bytes before the find and 200 in all, enough to see which log
                // line is at fault. qMax keeps the start from going below 0 when the find is near
                // the beginning.
                if (at >= 0)
                    leaks << QStringLiteral("%1 as %2 in: %3")
                                 .arg(QString::fromUtf8(secret), QString::fromUtf8(form),
                                      QString::fromUtf8(log.mid(qMax(0, at - 80), 200)));
            }
        }
        // Fails only after the whole search, so a single run names all the places found.
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1String("\n"))));
    }
};

QTEST_MAIN(TestEndToEndJourney)
#include "tst_e2e_journey.moc"
