// Faults on purpose: Mirasim started with --faults, then switched through the admin
// listener; each fault shows on the platform sites the way the client meets it.
#include "SiteBrowser.h"

#include "tests/support/MirasimProcess.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QtTest>

// Starts one simulator process for the whole run and then changes its fault setting over HTTP
// between requests. Each data row fetches the same URL with faults off, with one fault on, and
// with faults off again, then compares the pages and the injection counters the admin listener
// reports. The process and its fault setting are shared by all the tests, so the startup latency
// is checked before the row tests, which begin by switching it off. Qt Test runs the slots in the
// order they are declared, and that order matters here.
class PlatformFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void latencyFromTheCommandLine();
    void faults_data();
    void faults();
    void badSpecIsRefused();

private:
    QJsonObject setFaults(const QByteArray &faults, int *status = nullptr);
    QString goodsOf(int platform);

    MirasimProcess m_sim;
    SimHosts m_hosts;
};

void PlatformFaultsTest::initTestCase()
{
    // Time stands still, so a page is the same with and without a fault.
    QVERIFY2(m_sim.start(13, {QStringLiteral("--faults"), QStringLiteral("latency=400"),
                              QStringLiteral("--speed"), QStringLiteral("0")}),
             qPrintable(m_sim.errorText()));
    m_hosts = SimHosts::read(m_sim.hostsFile());
}

// The spec is percent-encoded so that its own equals sign and commas stay inside the one form
// value: error=1 travels as faults=error%3D1. A new browser is used for each call, so the caller's
// cookies are not involved. The returned object carries the setting now in force and the running
// injection counters.
QJsonObject PlatformFaultsTest::setFaults(const QByteArray &faults, int *status)
{
    SiteBrowser browser(m_hosts);
    const Page page =
        browser.post(m_hosts.admin + "/admin/faults", "faults=" + faults.toPercentEncoding());
    if (status)
        *status = page.status;
    return jsonObject(page.body);
}

// Takes the first goods listed for the platform, or returns an empty string when there is none.
// The id goes through qint64 because JSON numbers are doubles, and QString::number on a double
// keeps six digits: 12345678 would become 1.23457e+07.
QString PlatformFaultsTest::goodsOf(int platform)
{
    SiteBrowser browser(m_hosts);
    for (const QJsonValue &v :
         jsonObject(browser.get(m_hosts.admin + "/admin/goods").body).value("goods").toArray())
        if (v.toObject().value("platform").toInt() == platform)
            return QString::number(qint64(v.toObject().value("id").toDouble()));
    return QString();
}

void PlatformFaultsTest::latencyFromTheCommandLine()
{
    SiteBrowser browser(m_hosts);
    QCOMPARE(
        jsonObject(browser.get(m_hosts.admin + "/admin/faults").body).value("faults").toString(),
        QStringLiteral("latency=400,drop=0,error=0,login=0,truncate=0"));
    QElapsedTimer timer;
    timer.start();
    const Page page = browser.get(m_hosts.url("NeteaseWeb", "/"));
    QCOMPARE(page.status, 200);
    // The limit is 10 ms under the configured 400, which leaves room for timer granularity. The
    // clock covers the whole request, so a slow machine can only make the value larger.
    QVERIFY(timer.elapsed() >= 390);
}

void PlatformFaultsTest::faults_data()
{
    QTest::addColumn<QByteArray>("faults");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("path"); // %1: a goods id of the platform
    QTest::addColumn<int>("platform");
    // Selects both the counter that has to move and the checks made on the page.
    QTest::addColumn<QString>("expect");
    QTest::newRow("5xx NetEase") << QByteArray("error=1") << "NeteaseWeb"
                                 << "/detail/%1.html" << 1 << "503";
    QTest::newRow("5xx Yyg") << QByteArray("error=1") << "YygWeixin"
                             << "/JPData?action=getBarcodeRaffListByGoodsID&goodsID=%1&period=0"
                                "&FIdx=1&EIdx=2&isCount=0&t=1"
                             << 2 << "503";
    QTest::newRow("dropped NetEase") << QByteArray("drop=1") << "NeteaseWeb"
                                     << "/detail/%1.html" << 1 << "dropped";
    QTest::newRow("dropped Yyg") << QByteArray("drop=1") << "YygWeixin"
                                 << "/JPData?action=getBarcodeRaffListByGoodsID&goodsID=%1&period=0"
                                    "&FIdx=1&EIdx=2&isCount=0&t=1"
                                 << 2 << "dropped";
    QTest::newRow("truncated NetEase") << QByteArray("truncate=1") << "NeteaseWeb"
                                       << "/detail/%1.html" << 1 << "truncated";
    QTest::newRow("truncated Yyg") << QByteArray("truncate=1") << "YygWeixin"
                                   << "/JPData?action=getBarcodeRaffListByGoodsID&goodsID=%1"
                                      "&period=0&FIdx=1&EIdx=2&isCount=0&t=1"
                                   << 2 << "truncated";
    QTest::newRow("login mid-purchase NetEase") << QByteArray("login=1") << "NeteaseWeb"
                                                << "/cart/get.do?token=x&t=1" << 1 << "login";
    QTest::newRow("login mid-purchase Yyg") << QByteArray("login=1") << "YygCart"
                                            << "/payment.do" << 2 << "login";
    // Here the fault is on but the page is not one it applies to, so no counter may move and the
    // status has to equal the fault-free one.
    QTest::newRow("login leaves other pages") << QByteArray("login=1") << "NeteaseWeb"
                                              << "/detail/%1.html" << 1 << "normal";
}

void PlatformFaultsTest::faults()
{
    QFETCH(QByteArray, faults);
    QFETCH(QString, role);
    QFETCH(QString, path);
    QFETCH(int, platform);
    QFETCH(QString, expect);
    // Only paths with a placeholder go through arg(), which warns when there is nothing to
    // replace; the cart and payment paths are used as they stand.
    const QString url =
        m_hosts.url(role, path.contains(QLatin1String("%1")) ? path.arg(goodsOf(platform)) : path);
    SiteBrowser browser(m_hosts);
    QCOMPARE(setFaults("off").value("faults").toString(), QStringLiteral("off"));
    const Page normal = browser.get(url);
    QCOMPARE(normal.error, QNetworkReply::NoError);

    // The two setFaults replies bracket exactly one page request, so the difference of their
    // counters belongs to that request. Fetching anything else between them would spoil the count.
    const QJsonObject before = setFaults(faults);
    QCOMPARE(before.value("status").toInt(-1), 0);
    const Page page = browser.get(url);
    const QJsonObject after = setFaults("off");
    // Mirasim counts what it injected: the fault of this request, and no other kind.
    const QString struck = expect == QLatin1String("503")         ? QStringLiteral("error")
                           : expect == QLatin1String("dropped")   ? QStringLiteral("drop")
                           : expect == QLatin1String("truncated") ? QStringLiteral("truncate")
                           : expect == QLatin1String("login")     ? QStringLiteral("login")
                                                                  : QString();
    for (const QString kind : {"latency", "drop", "error", "login", "truncate"}) {
        // A counter missing from both replies gives -1 - -1 = 0, which passes for a kind that
        // should be idle but fails for the one that should have struck.
        const double n = after.value("injected").toObject().value(kind).toDouble(-1) -
                         before.value("injected").toObject().value(kind).toDouble(-1);
        if (kind == struck)
            QVERIFY2(n >= 1, qPrintable(kind));
        else
            QVERIFY2(n == 0, qPrintable(kind));
    }
    if (expect == QLatin1String("503")) {
        QCOMPARE(page.status, 503);
    } else if (expect == QLatin1String("dropped")) {
        // The server hangs up before the announced length; Qt reports that as an error,
        // or (when the close races the last read) as a reply cut short.
        QVERIFY2(page.error != QNetworkReply::NoError || page.body.size() < normal.body.size() / 2,
                 qPrintable(QStringLiteral("status %1 size %2 of %3")
                                .arg(page.status)
                                .arg(page.body.size())
                                .arg(normal.body.size())));
    } else if (expect == QLatin1String("truncated")) {
        // The body on the wire is cut in half (after compression, when the client asked
        // for it): what arrives is a beginning of the page, well short of the whole.
        QCOMPARE(page.error, QNetworkReply::NoError);
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.size() > 0);
        QVERIFY2(
            page.body.size() < normal.body.size() * 3 / 4,
            qPrintable(QStringLiteral("%1 of %2").arg(page.body.size()).arg(normal.body.size())));
        // The last 8 bytes received are left out, so the match with the full page is required just
        // for what comes before them.
        QVERIFY(normal.body.startsWith(page.body.left(page.body.size() - 8)));
    } else if (expect == QLatin1String("login")) {
        QCOMPARE(page.status, 302);
        const QString passport = m_hosts.url(platform == 1 ? "NeteasePassport" : "YygPassport");
        QVERIFY2(page.location.startsWith(passport), qPrintable(page.location));
        // On platform 1 the fault-free page must not already lead to the passport site, or the
        // redirect would prove nothing. Platform 2 is exempt, since its payment page may send a
        // visitor without a session there anyway; the login counter above tells the two cases
        // apart.
        QVERIFY(normal.status != 302 || !normal.location.startsWith(passport) || platform == 2);
    } else {
        QCOMPARE(page.status, normal.status);
    }
    // Back to normal.
    QCOMPARE(browser.get(url).status, normal.status);
}

void PlatformFaultsTest::badSpecIsRefused()
{
    int status = 0;
    // A known key with an unacceptable value and an unknown key must both be answered with 400.
    // The rows above show that error=1 is accepted, so it is the 2 that is refused.
    setFaults("error=2", &status);
    QCOMPARE(status, 400);
    setFaults("nonsense=1", &status);
    QCOMPARE(status, 400);
}

QTEST_GUILESS_MAIN(PlatformFaultsTest)
#include "tst_platform_faults.moc"
