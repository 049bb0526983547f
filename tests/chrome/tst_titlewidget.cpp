/*
 * Builds a title bar and checks its label, buttons and layout through the accessors and through
 * the geometry of the shown window. The tests each make their own bar, so a style or visibility
 * changed in one does not reach another. Where positions or visibility are checked, the bar is
 * shown and its exposure awaited first, since both are settled only then.
 */
#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QtTest>

class TestTitleWidget : public QObject
{
    Q_OBJECT

private slots:
    void buildsTheBar();
    void buttonStyleReloadsMinimiseAndClose_data();
    void buttonStyleReloadsMinimiseAndClose();
    void settingButtonShowsOnlyWhenAsked();
    void destructorLogsItsName();
};

void TestTitleWidget::buildsTheBar()
{
    TitleWidget title;
    auto *label = title.findChild<QLabel *>();
    QVERIFY(label);
    QCOMPARE(label->size(), QSize(80, 30));
    QVERIFY(label->hasScaledContents());
    // picName() gives the base path without the style number; currentPicture() gives the full
    // path.
    QCOMPARE(title.settingButton()->picName(), QStringLiteral(":/systembutton/setting"));
    QCOMPARE(title.minButton()->picName(), QStringLiteral(":/systembutton/min"));
    QCOMPARE(title.closeButton()->picName(), QStringLiteral(":/systembutton/close"));
    QCOMPARE(title.minButton()->style(), 1);
    QCOMPARE(title.settingButton()->toolTip(), QStringLiteral("设置"));
    QCOMPARE(title.minButton()->toolTip(), QStringLiteral("最小化"));
    QCOMPARE(title.closeButton()->toolTip(), QStringLiteral("关闭"));

    auto *layout = qobject_cast<QHBoxLayout *>(title.layout());
    QVERIFY(layout);
    QCOMPARE(layout->spacing(), 5);
    QCOMPARE(layout->contentsMargins(), QMargins(6, 6, 6, 6));
    // Left to right: label, stretch, settings, minimise, close.
    QCOMPARE(layout->count(), 5);
    QCOMPARE(layout->itemAt(0)->widget(), label);
    // A stretch is a spacer item, not a widget, so it is recognised by spacerItem().
    QVERIFY(layout->itemAt(1)->spacerItem());
    QCOMPARE(layout->itemAt(2)->widget(), title.settingButton());
    QCOMPARE(layout->itemAt(3)->widget(), title.minButton());
    QCOMPARE(layout->itemAt(4)->widget(), title.closeButton());
    QCOMPARE(layout->itemAt(2)->alignment(), Qt::AlignVCenter);
    QCOMPARE(layout->itemAt(4)->alignment(), Qt::AlignTop);

    // Buttons keep to the right edge whatever the width.
    title.resize(400, title.sizeHint().height());
    title.show();
    QVERIFY(QTest::qWaitForWindowExposed(&title));
    // right() is the last pixel column inside the button. In a bar 400 wide the columns end at
    // 399, and the margin of 6 leaves 393.
    QCOMPARE(title.closeButton()->geometry().right(), 400 - 1 - 6);
    QVERIFY(title.minButton()->geometry().right() < title.closeButton()->geometry().left());
}

void TestTitleWidget::buttonStyleReloadsMinimiseAndClose_data()
{
    QTest::addColumn<int>("style");
    QTest::newRow("light") << 1;
    QTest::newRow("coloured") << 2;
}

void TestTitleWidget::buttonStyleReloadsMinimiseAndClose()
{
    QFETCH(int, style);
    TitleWidget title;
    title.setButtonStyle(style);
    QCOMPARE(title.buttonStyle(), style);
    QCOMPARE(title.minButton()->style(), style);
    QCOMPARE(title.closeButton()->style(), style);
    // The settings button stays at style 1 in both rows: setButtonStyle reaches the other two
    // buttons alone.
    QCOMPARE(title.settingButton()->style(), 1);
    // No mouse event has been sent, so the close button shows its normal picture, for style 2
    // close_2.
    QCOMPARE(title.closeButton()->currentPicture(),
             QStringLiteral(":/systembutton/close_%1").arg(style));
    QCOMPARE(title.minButton()->size(),
             QPixmap(QStringLiteral(":/systembutton/min_%1").arg(style)).size());
}

void TestTitleWidget::settingButtonShowsOnlyWhenAsked()
{
    TitleWidget title;
    title.show();
    QVERIFY(QTest::qWaitForWindowExposed(&title));
    // The bar itself is visible here, so the button must have been hidden on its own account.
    QVERIFY(!title.settingButton()->isVisible());
    QVERIFY(title.minButton()->isVisible());
    title.showSettingButton(false);
    QVERIFY(!title.settingButton()->isVisible());
    title.showSettingButton(true);
    QVERIFY(title.settingButton()->isVisible());
    // Nothing hides it again.
    title.showSettingButton(false);
    QVERIFY(title.settingButton()->isVisible());
}

void TestTitleWidget::destructorLogsItsName()
{
    auto *title = new TitleWidget;
    // The expectation must be set before the delete. Qt Test then swallows the message, and it
    // fails the test if the text does not arrive exactly so.
    QTest::ignoreMessage(QtDebugMsg, "TitleWidget::~TitleWidget()");
    delete title;
}

QTEST_MAIN(TestTitleWidget)
#include "tst_titlewidget.moc"
