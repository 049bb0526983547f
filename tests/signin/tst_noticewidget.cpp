/*
 * Checks the notice line from the parsing of its list to what the user sees: the rotating title,
 * the balloon for system notices and the link opened by a click. Each test gets a fresh server and
 * a hosts file pointing to it, then sets the reply with serve before it creates the widget, which
 * fetches the list by itself. Tests wait for the title as the sign that the list has arrived.
 * After that they either shorten the switch timer or stop it and call switchNotice directly, so
 * that nobody waits for the real five seconds.
 */
#include "desk/MainWindow.h"
#include "desk/notice/NoticeFeed.h"
#include "desk/notice/NoticeWidget.h"
#include "shell/core/HttpConventions.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// Stands in for the default browser.
class BrowserCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by its name, given as a string, so it must remain a slot named
    // "open" that takes a QUrl.
    void open(const QUrl &url) { opened << url; }
};

QByteArray noticeList(const QList<QPair<QString, int>> &notices)
{
    QByteArray out = "{\"list\":[";
    for (int i = 0; i < notices.size(); ++i) {
        if (i)
            out += ',';
        out += "{\"title\":\"" + notices.at(i).first.toUtf8() + "\",\"link\":\"http://n/" +
               QByteArray::number(i) + "\",\"type\":" + QByteArray::number(notices.at(i).second) +
               "}";
    }
    return out + "]}";
}

} // namespace

class TestNoticeWidget : public QObject
{
    Q_OBJECT

    TestHttpServer *m_server = nullptr;

    // Call this before creating the widget, or its request may find no reply set.
    void serve(const QByteArray &body)
    {
        m_server->route("GET", "/notice.php", ScriptedReply::json(body));
    }

    // Speeds the rotation up to 5 ms and waits for at least the given number of timeouts, counted
    // from this call. The timer keeps running at that speed afterwards, so a caller that needs a
    // steady state must stop it.
    bool waitForTicks(NoticeWidget &widget, int ticks)
    {
        QSignalSpy spy(widget.switchTimer(), &QTimer::timeout);
        widget.switchTimer()->setInterval(5);
        return TestSupport::waitFor([&] { return spy.count() >= ticks; });
    }

private slots:
    void init()
    {
        TestSupport::cleanWorkingDirectory();
        m_server = new TestHttpServer;
        // The server's address is known only once it exists, and the widget needs it for its
        // request, so the file is written between the two.
        TestSupport::writeHostsIni({{HostRole::VendorNewsApi, m_server->baseUrl()}});
    }
    void cleanup()
    {
        delete m_server;
        m_server = nullptr;
    }

    void readList_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("firstTitle");
        QTest::newRow("list") << QByteArray(
                                     "{\"list\":[{\"title\":\"a\",\"link\":\"l\",\"type\":2}]}")
                              << true << 1 << QStringLiteral("a");
        QTest::newRow("empty list") << QByteArray("{\"list\":[]}") << true << 0 << QString();
        QTest::newRow("no list") << QByteArray("{\"items\":[]}") << false << 0 << QString();
        QTest::newRow("not json") << QByteArray("<html>") << false << 0 << QString();
        // An element of the wrong kind does not spoil the list: it still counts towards the size,
        // and reading it gives an empty title and link.
        QTest::newRow("element not an object")
            << QByteArray("{\"list\":[5,{\"title\":\"b\"}]}") << true << 2 << QString();
    }

    void readList()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(int, size);
        QFETCH(QString, firstTitle);
        // Starts as the opposite of the expected result, so the test fails if readList does not
        // set it.
        bool parsed = !ok;
        const QJsonArray list = NoticeFeed::readList(body, &parsed);
        QCOMPARE(parsed, ok);
        QCOMPARE(list.size(), size);
        // Also reached with an empty list, where index 0 does not exist and an empty notice must
        // come back.
        const NoticeFeed::Notice first = NoticeFeed::noticeAt(list, 0);
        QCOMPARE(first.title, firstTitle);
        if (firstTitle.isEmpty())
            QVERIFY(first.link.isEmpty());
    }

    void fetchesOnceWithoutExtraHeaders()
    {
        serve(noticeList({{QStringLiteral("一"), 1}, {QStringLiteral("二"), 1}}));
        NoticeWidget widget;
        QVERIFY(TestSupport::waitFor([&] { return widget.title() == QStringLiteral("一"); }));
        // Five switches later the count must still be one: rotating uses the list already held and
        // does not fetch again.
        QVERIFY(waitForTicks(widget, 5));
        QCOMPARE(m_server->requestCount(), 1);
        const RecordedRequest request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, QByteArray("/notice.php"));
        QVERIFY(request.header("Content-Type").isEmpty());
        QVERIFY(request.header("User-Agent") != Http::kDesktopUserAgent);
        QVERIFY(request.header("Referer").isEmpty());
        QCOMPARE(widget.toolTip(), QStringLiteral("点击查看公告详情"));
    }

    // A notice longer than the main window's row ends in "…": the window stays as wide as its
    // frame, and a window made wider anyway gets its frame painted to the right edge, with no
    // white strip beside the account list.
    void longTitleKeepsTheMainWindowFrame()
    {
        const QString title = QStringLiteral(
            "温馨提示：理性参与，量力而行。一元夺宝具有偶然性，请合理安排参与金额。");
        serve(noticeList({{title, 1}}));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        NoticeWidget *notice = window.noticeWidget();
        QVERIFY(TestSupport::waitFor([&] { return notice->title() == title; }));
        // Lets pending layout events run, so that the widths and the shortened text below are
        // final.
        QApplication::processEvents();
        QCOMPARE(window.width(), 292);
        const QString shown = notice->textLabel()->text();
        // chopped(1) takes off the closing "…"; what is left must be a true beginning of the
        // title.
        QVERIFY2(shown.size() > 1 && shown.size() < title.size() &&
                     title.startsWith(shown.chopped(1)),
                 qPrintable(shown));
        // The label has room for all of the shortened text, so it is not cut off a second time.
        QVERIFY(notice->textLabel()->width() >= notice->textLabel()->sizeHint().width());

        // At a width of 340 the sampled column is x = 332, beyond the normal 292, so its colours
        // are right only if the frame grows with the window.
        window.resize(340, 724);
        QApplication::processEvents();
        const QImage shot = window.grab().toImage();
        const int x = window.width() - 8; // inside the border, where the strip was
        QVERIFY(shot.pixelColor(x, 20) != QColor(Qt::white));
        QCOMPARE(shot.pixelColor(x, window.height() - 10), QColor(240, 240, 240));
    }

    void rotatesThroughTheList()
    {
        serve(noticeList(
            {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 1}, {QStringLiteral("c"), 1}}));
        NoticeWidget widget;
        // Read before anything in this test changes the interval.
        QCOMPARE(widget.switchTimer()->interval(), 5000);
        QVERIFY(widget.switchTimer()->isActive());
        QVERIFY(TestSupport::waitFor([&] { return widget.title() == QStringLiteral("a"); }));
        QCOMPARE(widget.index(), 0);
        QCOMPARE(widget.textLabel()->text(), QStringLiteral("a"));
        QCOMPARE(widget.link(), QStringLiteral("http://n/0"));

        // Follow the rotation tick by tick.
        widget.switchTimer()->stop();
        QStringList seen;
        // From index 0 four steps lead to 1, 2, 0 and 1, so the third one covers the wrap from the
        // last entry to the first.
        for (int i = 0; i < 4; ++i) {
            widget.switchNotice();
            seen << widget.textLabel()->text() + QString::number(widget.index());
        }
        QCOMPARE(seen, QStringList({"b1", "c2", "a0", "b1"}));
        QCOMPARE(widget.link(), QStringLiteral("http://n/1"));

        // And on the clock itself.
        QSignalSpy ticks(widget.switchTimer(), &QTimer::timeout);
        widget.switchTimer()->start(5);
        QVERIFY(TestSupport::waitFor([&] { return ticks.count() >= 1; }));
        widget.switchTimer()->stop();
        // The steps above ended at index 1, so n ticks lead to (1 + n) % 3: one tick gives 2, two
        // give 0. The count is read after the stop, so a late tick cannot fall between the two
        // readings.
        const int expectedIndex = (1 + ticks.count()) % 3;
        QCOMPARE(widget.index(), expectedIndex);
    }

    void systemNoticeBalloons_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("balloons");
        QTest::newRow("one system notice, raised once")
            << noticeList({{QStringLiteral("维护通知"), 2}}) << QStringList{"维护通知"};
        // Repeats are told apart by title, so two entries with the same one raise a single
        // balloon.
        QTest::newRow("two system notices with one title")
            << noticeList({{QStringLiteral("同名"), 2}, {QStringLiteral("同名"), 2}})
            << QStringList{"同名"};
        QTest::newRow("type 1 never") << noticeList({{QStringLiteral("普通"), 1}}) << QStringList();
        QTest::newRow("mixed, in rotation order")
            << noticeList(
                   {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("c"), 2}})
            << QStringList{"b", "c"};
    }

    void systemNoticeBalloons()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, balloons);
        serve(body);
        NoticeWidget widget;
        QSignalSpy raised(&widget, &NoticeWidget::showSystemNotice);
        QVERIFY(TestSupport::waitFor([&] { return !widget.title().isEmpty(); }));
        // The first display raises nothing, even for a system notice.
        QCOMPARE(raised.count(), 0);

        // Twelve ticks go round the longest list, three entries, four times, so a balloon raised
        // on every round would show up as extra entries.
        QVERIFY(waitForTicks(widget, 12));
        widget.switchTimer()->stop();
        QStringList got;
        // The first argument of the signal is compared as the balloon's title.
        for (const QList<QVariant> &args : raised)
            got << args.first().toString();
        QCOMPARE(got, balloons);
    }

    void singleSystemNoticeRaisesOnTheFirstRotation()
    {
        serve(noticeList({{QStringLiteral("系统"), 2}}));
        NoticeWidget widget;
        QSignalSpy raised(&widget, &NoticeWidget::showSystemNotice);
        QVERIFY(TestSupport::waitFor([&] { return !widget.title().isEmpty(); }));
        // With the clock stopped, only the direct calls below rotate the line.
        widget.switchTimer()->stop();
        QCOMPARE(raised.count(), 0);
        // A list of one rotates onto itself. This first switch raises the balloon that the first
        // display held back, and the later ones stay silent.
        widget.switchNotice();
        QCOMPARE(raised.count(), 1);
        QCOMPARE(widget.title(), QStringLiteral("系统"));
        widget.switchNotice();
        widget.switchNotice();
        QCOMPARE(raised.count(), 1);
    }

    void unusableReplyLeavesTheLineEmpty_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not json") << QByteArray("oops");
        QTest::newRow("no list") << QByteArray("{\"status\":0}");
        QTest::newRow("empty list") << QByteArray("{\"list\":[]}");
    }

    void unusableReplyLeavesTheLineEmpty()
    {
        QFETCH(QByteArray, body);
        serve(body);
        NoticeWidget widget;
        QSignalSpy raised(&widget, &NoticeWidget::showSystemNotice);
        // This shows only that the request has arrived. The ticks that follow leave time for the
        // reply to be handled, and also check that rotating without any entry keeps the index at
        // 0.
        QVERIFY(m_server->waitForRequests(1));
        QVERIFY(waitForTicks(widget, 5));
        QCOMPARE(widget.title(), QString());
        QCOMPARE(widget.index(), 0);
        QCOMPARE(raised.count(), 0);
    }

    void clickOpensOnlyHttpLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        // %HOME% is a vendor host; links elsewhere are not opened either.
        QTest::newRow("http") << QStringLiteral("%HOME%/n?id=1") << true;
        QTest::newRow("https") << QStringLiteral("https://example.test/n") << false;
        QTest::newRow("upper-case scheme") << QStringLiteral("HTTP://example.test/n") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("foreign host") << QStringLiteral("http://example.test/n?id=1") << false;
        QTest::newRow("foreign port") << QStringLiteral("http://127.0.0.1:1/n") << false;
        // What stands before the "@" is user info, so the host here is example.test. A check that
        // only looked for the vendor's address near the start of the link would be misled.
        QTest::newRow("user info") << QStringLiteral("http://%AUTHORITY%@example.test/n") << false;
    }

    void clickOpensOnlyHttpLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        // The data function runs before init has created the server, so its rows hold placeholders
        // that can be filled in only here.
        link.replace(QStringLiteral("%HOME%"), m_server->baseUrl())
            .replace(QStringLiteral("%AUTHORITY%"), QUrl(m_server->baseUrl()).authority());
        serve("{\"list\":[{\"title\":\"t\",\"link\":\"" + link.toUtf8() + "\",\"type\":1}]}");
        BrowserCatcher browser;
        // Both schemes are caught, so a link opened by mistake is recorded and does not start a
        // real browser.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");

        NoticeWidget widget;
        widget.resize(300, 20);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // A click before the list arrives would have no link to open, and the rows expecting
        // nothing would pass for the wrong reason.
        QVERIFY(TestSupport::waitFor([&] { return widget.title() == QStringLiteral("t"); }));
        QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));

        // Removed ahead of the checks, because a failed check leaves the function at once and
        // would keep handlers for an object that is gone.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        if (opens) {
            QCOMPARE(browser.opened.size(), 1);
            // The whole link must arrive, including its query.
            QCOMPARE(browser.opened.first().toString(), link);
        } else {
            QVERIFY(browser.opened.isEmpty());
        }
    }
};

QTEST_MAIN(TestNoticeWidget)
#include "tst_noticewidget.moc"
