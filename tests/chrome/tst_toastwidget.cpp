/*
 * Tests one widget class in its two uses: showMessage makes it a frameless window that fades and
 * closes, and setPanelText makes it a child panel that stays. Tests of the fade stop the timer and
 * call updateUI by hand, one call for one tick, so the result does not depend on the clock.
 * Deferred deletions are delivered explicitly where a test needs to see them. Toasts made with new
 * belong to an owner on the stack, which deletes them at the end of the test.
 */
#include "shell/messages/ToastWidget.h"

#include <QLabel>
#include <QTimer>
#include <QtTest>

class TestToastWidget : public QObject
{
    Q_OBJECT

private slots:
    void toastGrowsToFitItsText_data();
    void toastGrowsToFitItsText();
    void toastIsAFramelessWindow();
    void toastClosesAtTheTwentyNinthTick();
    void toastPaintsItsCurrentAlpha();
    void ownerKeepsOnlyItsLatestFadedToasts();
    void busyPanelKeepsItsSize_data();
    void busyPanelKeepsItsSize();
    void busyPanelNeverClosesByItself();
};

void TestToastWidget::toastGrowsToFitItsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << QStringLiteral("参与成功");
    QTest::newRow("long") << QStringLiteral(
        "夺宝失败：余额不足，请充值后再试一次，或者减少本次购买的人次");
    QTest::newRow("latin") << QStringLiteral(
        "Network error: connection refused by the remote host");
}

void TestToastWidget::toastGrowsToFitItsText()
{
    QFETCH(QString, text);
    QWidget owner;
    auto *toast = new ToastWidget(&owner);
    toast->showMessage(text);
    QVERIFY(QTest::qWaitForWindowExposed(toast));
    QCOMPARE(toast->label()->text(), text);
    // The size hint is the room the text needs in the current font, so the test holds whatever
    // fonts are installed.
    const QSize needed = toast->label()->sizeHint();
    QVERIFY2(
        toast->label()->width() >= needed.width(),
        qPrintable(QStringLiteral("%1 < %2").arg(toast->label()->width()).arg(needed.width())));
    QVERIFY(toast->width() > needed.width());
    QVERIFY(toast->height() >= needed.height());
    // A short text gives a small box: the toast fits its text rather than a fixed size.
    ToastWidget shortToast;
    shortToast.showMessage(QStringLiteral("好"));
    QVERIFY(shortToast.width() < toast->width());
}

void TestToastWidget::toastIsAFramelessWindow()
{
    QWidget owner;
    auto *toast = new ToastWidget(&owner);
    // Until showMessage runs, the toast is an ordinary child of its owner. Afterwards it is a
    // window but keeps the same parent, which still deletes it.
    QVERIFY(!toast->isWindow());
    toast->showMessage(QStringLiteral("参与成功"));
    QVERIFY(toast->isWindow());
    QCOMPARE(toast->parentWidget(), &owner);
    const Qt::WindowFlags flags = toast->windowFlags();
    QVERIFY(flags & Qt::FramelessWindowHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QVERIFY(toast->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(toast->fadeTimer()->isActive());
    QCOMPARE(toast->fadeTimer()->interval(), 100);
}

void TestToastWidget::toastClosesAtTheTwentyNinthTick()
{
    QWidget owner;
    // A QPointer turns null when its object is deleted, so the check near the end can tell a
    // closed toast from a deleted one.
    QPointer<ToastWidget> toast = new ToastWidget(&owner);
    QCOMPARE(toast->backgroundAlpha(), 200);
    toast->showMessage(QStringLiteral("参与成功"));
    QVERIFY(toast->isVisible());
    // Drive the fade by hand: the real clock would take 2.9 s.
    toast->fadeTimer()->stop();
    for (int tick = 1; tick <= 28; ++tick) {
        toast->updateUI();
        // Each tick takes 7 off the starting 200: 193 after the first, and 200 - 196 = 4 after the
        // 28th.
        QCOMPARE(toast->backgroundAlpha(), 200 - 7 * tick);
        QVERIFY2(toast->isVisible(), qPrintable(QStringLiteral("closed at tick %1").arg(tick)));
    }
    QCOMPARE(toast->backgroundAlpha(), 4);
    // A further 7 would take the alpha below zero; at this tick the toast closes instead.
    toast->updateUI();
    QVERIFY(!toast->isVisible());
    QVERIFY(!toast->fadeTimer()->isActive());
    // Its window and pixels are released; closing does not delete the object.
    QVERIFY(!toast->windowHandle());
    QVERIFY(!toast->testAttribute(Qt::WA_WState_Created));
    // Delivers a pending deleteLater now. Without it the object would still be there even if its
    // deletion had been asked for, and the next check would prove nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(toast);
    QCOMPARE(toast->label()->text(), QStringLiteral("参与成功"));
}

void TestToastWidget::ownerKeepsOnlyItsLatestFadedToasts()
{
    QWidget owner;
    auto *panel = new ToastWidget(&owner);
    panel->setPanelText(QStringLiteral("加载中"));
    // Runs a toast to its end at once. The loop finishes because updateUI hides the toast when its
    // alpha is used up.
    auto fadeAway = [](ToastWidget *toast) {
        toast->fadeTimer()->stop();
        while (toast->isVisible())
            toast->updateUI();
    };
    for (int i = 0; i < 20; ++i) {
        auto *toast = new ToastWidget(&owner);
        toast->showMessage(QString::number(i));
        fadeAway(toast);
    }
    auto *fading = new ToastWidget(&owner);
    fading->showMessage(QStringLiteral("新"));
    auto *last = new ToastWidget(&owner);
    last->showMessage(QStringLiteral("最新"));
    // Toasts dropped through deleteLater remain children until this event is delivered, and would
    // still be listed below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QStringList texts;
    // The children come in the order of their creation here, so the panel is first and the two
    // fading toasts are last.
    for (ToastWidget *toast : owner.findChildren<ToastWidget *>())
        texts << toast->label()->text();
    QStringList expected{QStringLiteral("加载中")};
    // With kKeptFaded at 8 the loop starts at 20 - 8 = 12, so the toasts "12" to "19" are expected
    // and "0" to "11" are gone.
    for (int i = 20 - ToastWidget::kKeptFaded; i < 20; ++i)
        expected << QString::number(i);
    expected << QStringLiteral("新") << QStringLiteral("最新");
    // The busy panel and the toasts still fading stay; of the faded, the latest eight.
    QCOMPARE(texts, expected);
}

void TestToastWidget::toastPaintsItsCurrentAlpha()
{
    ToastWidget toast;
    toast.showMessage(QStringLiteral("参与成功"));
    toast.fadeTimer()->stop();
    // A point 3 pixels from the left edge lies beside the text, so it shows the background alone.
    const QPoint probe(3, toast.height() / 2);
    QCOMPARE(qAlpha(toast.grab().toImage().pixel(probe)), 200);
    for (int tick = 0; tick < 10; ++tick)
        toast.updateUI();
    const QRgb faded = toast.grab().toImage().pixel(probe);
    // Ten ticks of 7 leave 200 - 70 = 130.
    QCOMPARE(qAlpha(faded), 130);
    QCOMPARE(qRed(faded), 0);
}

void TestToastWidget::busyPanelKeepsItsSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << QStringLiteral("加载中");
    QTest::newRow("long") << QStringLiteral(
        "正在获取夺宝记录，数据较多时需要稍等片刻，请不要关闭窗口，谢谢您的耐心");
}

void TestToastWidget::busyPanelKeepsItsSize()
{
    QFETCH(QString, text);
    QWidget owner;
    owner.resize(600, 400);
    auto *panel = new ToastWidget(&owner);
    panel->setPanelText(text);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    // adjustSize would fit the panel to its text if the label were free to change; both rows
    // expect the same label size.
    panel->adjustSize();
    QCOMPARE(panel->label()->size(), QSize(200, 160));
    QCOMPARE(panel->label()->alignment(), Qt::AlignCenter);
    QCOMPARE(panel->backgroundAlpha(), 220);
    QVERIFY(!panel->isWindow());
    QCOMPARE(panel->parentWidget(), &owner);
}

void TestToastWidget::busyPanelNeverClosesByItself()
{
    QWidget owner;
    auto *panel = new ToastWidget(&owner);
    panel->setPanelText(QStringLiteral("正在加载..."));
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QVERIFY(panel->isVisible());
    QVERIFY(!panel->fadeTimer()->isActive());
    // 250 ms is longer than two fade intervals of 100 ms, so a running fade would already have
    // lowered the alpha.
    QTest::qWait(250);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->backgroundAlpha(), 220);
}

QTEST_MAIN(TestToastWidget)
#include "tst_toastwidget.moc"
