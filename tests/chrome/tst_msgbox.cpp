#include "shell/chrome/PushButton.h"
#include "shell/messages/MsgBox.h"
#include "tests/support/WidgetTestKit.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

QPixmap attention()
{
    return QPixmap(QStringLiteral(":/systembutton/attention"));
}

// Matches the whole text and returns null when no label has it, which the callers check.
QLabel *labelWithText(MsgBox &box, const QString &text)
{
    for (QLabel *label : box.findChildren<QLabel *>())
        if (label->text() == text)
            return label;
    return nullptr;
}

} // namespace

class TestMsgBox : public QObject
{
    Q_OBJECT

private slots:
    void buildsTheBox();
    void buttonsFollowOkHidden_data();
    void buttonsFollowOkHidden();
    void execReturnsWhichButtonClosedIt_data();
    void execReturnsWhichButtonClosedIt();
    void nonBlockingBoxHidesAndStaysAlive();
    void destructorLogsItsName();
};

void TestMsgBox::buildsTheBox()
{
    MsgBox box;
    box.setInfo(QStringLiteral("系统提示"), QStringLiteral("用户名格式错误"), attention(), false);
    QCOMPARE(box.size(), QSize(280, 160));
    QVERIFY(labelWithText(box, QStringLiteral("系统提示")));
    QLabel *message = labelWithText(box, QStringLiteral("用户名格式错误"));
    QVERIFY(message);
    QVERIFY(message->wordWrap());
    QCOMPARE(box.okButton()->objectName(), QStringLiteral("loginGreenButton"));
    QCOMPARE(box.cancelButton()->objectName(), QStringLiteral("loginGreenButton"));
    QCOMPARE(box.okButton()->size(), QSize(60, 25));
    QCOMPARE(box.closeButton()->picName(), QStringLiteral(":/systembutton/close"));
    QCOMPARE(box.closeButton()->toolTip(), QStringLiteral("close"));

    // Shown first, so that the layout has placed the buttons before their geometry is read.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // The close button sits in the grey strip at the top right; OK is left of Cancel at the bottom.
    QVERIFY(box.closeButton()->geometry().top() < 36);
    // The limits are relative to the 280x160 box: the close button ends in the last 40 pixels of
    // the width, and OK ends in the last 50 of the height.
    QVERIFY(box.closeButton()->geometry().right() > 240);
    QVERIFY(box.okButton()->geometry().right() < box.cancelButton()->geometry().left());
    QVERIFY(box.okButton()->geometry().bottom() > 110);

    const QImage shot = box.grab().toImage();
    // Row 10 lies within the strip, which is taken as 36 pixels high.
    QCOMPARE(QColor(shot.pixel(100, 10)), QColor(227, 227, 229));
}

void TestMsgBox::buttonsFollowOkHidden_data()
{
    QTest::addColumn<bool>("okHidden");
    QTest::addColumn<bool>("okVisible");
    QTest::addColumn<QString>("cancelText");
    QTest::newRow("question") << false << true << QStringLiteral("取消");
    QTest::newRow("notice") << true << false << QStringLiteral("确定");
}

void TestMsgBox::buttonsFollowOkHidden()
{
    QFETCH(bool, okHidden);
    QFETCH(bool, okVisible);
    QFETCH(QString, cancelText);
    MsgBox box;
    box.setInfo(QStringLiteral("系统提示"), QStringLiteral("text"), attention(), okHidden);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.okButton()->isVisible(), okVisible);
    QVERIFY(box.cancelButton()->isVisible());
    // OK keeps its caption even when hidden, so in a notice both buttons read 确定 and only
    // visibility tells them apart.
    QCOMPARE(box.okButton()->text(), QStringLiteral("确定"));
    QCOMPARE(box.cancelButton()->text(), cancelText);

    // Gathers the captions from all push buttons in the box, so an extra visible one would be
    // noticed too. Buttons without a caption are left out.
    QStringList visibleCaptions;
    for (QPushButton *button : box.findChildren<QPushButton *>())
        if (button->isVisible() && !button->text().isEmpty())
            visibleCaptions << button->text();
    // Both lists are sorted, so the order in which the buttons were created does not matter.
    visibleCaptions.sort();
    QStringList expected{QStringLiteral("确定")};
    if (!okHidden)
        expected << QStringLiteral("取消");
    expected.sort();
    QCOMPARE(visibleCaptions, expected);
}

void TestMsgBox::execReturnsWhichButtonClosedIt_data()
{
    QTest::addColumn<bool>("okHidden");
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << false << "ok" << 1;
    QTest::newRow("Cancel") << false << "cancel" << 0;
    QTest::newRow("title close") << false << "close" << 0;
    // The button that reads 确定 here is the cancel button, hence 0 and not 1.
    QTest::newRow("lone 确定") << true << "cancel" << 0;
    QTest::newRow("lone box, title close") << true << "close" << 0;
}

void TestMsgBox::execReturnsWhichButtonClosedIt()
{
    QFETCH(bool, okHidden);
    QFETCH(QString, press);
    QFETCH(int, result);
    MsgBox box;
    box.setInfo(QStringLiteral("系统提示"), QStringLiteral("确定删除夺宝小号：13800000000？"),
                attention(), okHidden);
    QAbstractButton *target =
        press == QLatin1String("ok")       ? static_cast<QAbstractButton *>(box.okButton())
        : press == QLatin1String("cancel") ? static_cast<QAbstractButton *>(box.cancelButton())
                                           : box.closeButton();
    bool clickedWhileShown = false;
    QTimer::singleShot(0, &box, [&] {
        clickedWhileShown = box.isVisible() && target->isVisible();
        QVERIFY(WidgetTestKit::press(target));
    });
    QCOMPARE(box.exec(), result);
    QVERIFY(clickedWhileShown);
    QVERIFY(!box.isVisible());
}

void TestMsgBox::nonBlockingBoxHidesAndStaysAlive()
{
    QPointer<MsgBox> box = new MsgBox;
    box->setInfo(QStringLiteral("系统提示"), QStringLiteral("用户名或密码错误"), attention(), true);
    box->setModal(true);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.data()));
    QSignalSpy finished(box.data(), &QDialog::finished);
    QVERIFY(WidgetTestKit::press(box->cancelButton()));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QCoreApplication::processEvents();
    QVERIFY(box);
    QVERIFY(!box->isVisible());
    delete box.data();
}

void TestMsgBox::destructorLogsItsName()
{
    auto *box = new MsgBox;
    // Has to be set up before the delete. QtTest fails the case if exactly this message does not
    // arrive, so this line is the check itself.
    QTest::ignoreMessage(QtDebugMsg, "MsgBox::~MsgBox()");
    delete box;
}

QTEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
