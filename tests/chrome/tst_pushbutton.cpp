/*
 * Drives a PushButton with hand-made Qt events and compares its size, state, click signal and
 * painted pixels with the pictures in the resources. Three helpers build the events and deliver
 * them with sendEvent, so an event is fully handled before the helper returns and the next line
 * can check its effect. The tests share no state: each builds its own button, names the picture
 * with setPicName and then feeds it events or paints it. A slot ending in _data fills the table
 * from which the slot of the same name fetches its row.
 */
#include "shell/chrome/PushButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QtTest>

namespace {

void sendMouse(QWidget *widget, QEvent::Type type, Qt::MouseButton button, const QPoint &pos)
{
    // Qt wants the buttons still down after the event. A release therefore reports none, while a
    // press or a move reports the given button; QAbstractButton ignores a move that has no left
    // button held.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
    // sendEvent handles the event at once and takes no ownership, so the event may live on the
    // stack.
    QApplication::sendEvent(widget, &event);
}

void sendEnter(QWidget *widget)
{
    QEvent event(QEvent::Enter);
    QApplication::sendEvent(widget, &event);
}

void sendLeave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestPushButton : public QObject
{
    Q_OBJECT

private slots:
    void takesSizeOfNormalPicture_data();
    void takesSizeOfNormalPicture();
    void missingPictureGivesEmptyButton();
    void clickNeedsPressAndReleaseInside_data();
    void clickNeedsPressAndReleaseInside();
    void statesFollowTheMouse();
    void paintsThePictureOfItsState_data();
    void paintsThePictureOfItsState();
};

// The test joins the two columns with an underscore: "min 2" becomes :/systembutton/min_2.
void TestPushButton::takesSizeOfNormalPicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("style");
    QTest::newRow("min 1") << ":/systembutton/min" << 1;
    QTest::newRow("min 2") << ":/systembutton/min" << 2;
    QTest::newRow("close 1") << ":/systembutton/close" << 1;
    QTest::newRow("close 2") << ":/systembutton/close" << 2;
    QTest::newRow("setting 1") << ":/systembutton/setting" << 1;
}

void TestPushButton::takesSizeOfNormalPicture()
{
    QFETCH(QString, name);
    QFETCH(int, style);
    PushButton button;
    button.setPicName(name, style);
    const QSize pictureSize = QPixmap(name + QStringLiteral("_%1").arg(style)).size();
    // A picture that fails to load has size 0 by 0. Without this check a button that is empty as
    // well would pass the comparisons below.
    QVERIFY(!pictureSize.isEmpty());
    // Minimum and maximum equal to the size mean that the button is fixed and no layout can
    // stretch it.
    QCOMPARE(button.size(), pictureSize);
    QCOMPARE(button.minimumSize(), pictureSize);
    QCOMPARE(button.maximumSize(), pictureSize);
    // PushButton's own style() hides QWidget::style(): it gives the number passed to setPicName,
    // not a QStyle.
    QCOMPARE(button.style(), style);
    // Hover and pressed pictures fit the same button.
    QCOMPARE(QPixmap(name + QStringLiteral("_hover")).size(), pictureSize);
    QCOMPARE(QPixmap(name + QStringLiteral("_pressed")).size(), pictureSize);
}

void TestPushButton::missingPictureGivesEmptyButton()
{
    // The button is a child here, because the window system may refuse a top-level window of size
    // 0 by 0. The host deletes it.
    QWidget host;
    host.resize(100, 60);
    auto *button = new PushButton(&host);
    button->setText(QStringLiteral("never drawn"));
    button->setPicName(QStringLiteral(":/systembutton/nothing"), 1);
    QCOMPARE(button->size(), QPixmap().size());
    QCOMPARE(button->maximumSize(), QSize(0, 0));

    // With a size of its own it still draws nothing: no picture and no text.
    PushButton sized;
    sized.setText(QStringLiteral("never drawn"));
    sized.setPicName(QStringLiteral(":/systembutton/nothing"), 1);
    sized.setFixedSize(40, 20);
    QImage shot(sized.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the background out, so a pixel with alpha
    // above 0 can come only from what the button itself paints.
    sized.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            QCOMPARE(qAlpha(shot.pixel(x, y)), 0);
}

// The press is at (5, 5) in each row; only the button and the release point change. Releasing at
// (5, -3), above the top edge, gives no click and leaves the state at Pressed. The right button
// does reach Hover again but never clicks.
void TestPushButton::clickNeedsPressAndReleaseInside_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("stateAfter");
    QTest::newRow("left, release inside")
        << int(Qt::LeftButton) << QPoint(5, 5) << 1 << int(PushButton::Hover);
    QTest::newRow("left, moved off")
        << int(Qt::LeftButton) << QPoint(60, 5) << 0 << int(PushButton::Pressed);
    QTest::newRow("left, above") << int(Qt::LeftButton) << QPoint(5, -3) << 0
                                 << int(PushButton::Pressed);
    QTest::newRow("right, release inside")
        << int(Qt::RightButton) << QPoint(5, 5) << 0 << int(PushButton::Hover);
}

void TestPushButton::clickNeedsPressAndReleaseInside()
{
    QFETCH(int, button);
    QFETCH(QPoint, releaseAt);
    QFETCH(int, clicks);
    QFETCH(int, stateAfter);
    const auto mouseButton = Qt::MouseButton(button);

    PushButton pushButton;
    pushButton.setPicName(QStringLiteral(":/systembutton/close"), 1);
    pushButton.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pushButton));
    QSignalSpy clicked(&pushButton, &QPushButton::clicked);

    // The events come in the order of a real drag. The move must precede the release, since the
    // button learns from it whether the pointer is still inside.
    sendEnter(&pushButton);
    sendMouse(&pushButton, QEvent::MouseButtonPress, mouseButton, QPoint(5, 5));
    sendMouse(&pushButton, QEvent::MouseMove, mouseButton, releaseAt);
    sendMouse(&pushButton, QEvent::MouseButtonRelease, mouseButton, releaseAt);
    QCOMPARE(clicked.count(), clicks);
    QCOMPARE(int(pushButton.state()), stateAfter);
}

void TestPushButton::statesFollowTheMouse()
{
    // The button is never shown: events sent directly reach it without a window on screen.
    PushButton button;
    button.setPicName(QStringLiteral(":/systembutton/min"), 2);
    QSignalSpy clicked(&button, &QPushButton::clicked);
    QCOMPARE(button.state(), PushButton::Normal);
    sendEnter(&button);
    QCOMPARE(button.state(), PushButton::Hover);
    sendMouse(&button, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(3, 3));
    QCOMPARE(button.state(), PushButton::Pressed);
    sendMouse(&button, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(3, 3));
    QCOMPARE(button.state(), PushButton::Hover);
    QCOMPARE(clicked.count(), 1);
    sendLeave(&button);
    QCOMPARE(button.state(), PushButton::Normal);

    // A release without a press of its own does not click.
    sendMouse(&button, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(3, 3));
    QCOMPARE(clicked.count(), 1);
}

// The steps column counts the events to send: 0 for none, 1 for enter, 2 for enter and press. Only
// the normal picture carries the style number, here 2.
void TestPushButton::paintsThePictureOfItsState_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("picture");
    QTest::newRow("normal") << 0 << ":/systembutton/close_2";
    QTest::newRow("hover") << 1 << ":/systembutton/close_hover";
    QTest::newRow("pressed") << 2 << ":/systembutton/close_pressed";
}

void TestPushButton::paintsThePictureOfItsState()
{
    QFETCH(int, steps);
    QFETCH(QString, picture);
    PushButton button;
    button.setText(QStringLiteral("text is not drawn"));
    button.setPicName(QStringLiteral(":/systembutton/close"), 2);
    if (steps >= 1)
        sendEnter(&button);
    if (steps >= 2)
        sendMouse(&button, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(2, 2));
    QCOMPARE(button.currentPicture(), picture);

    QImage shot(button.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    button.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    // QImage compares size and pixels. Both sides use the same premultiplied format, so equal
    // pictures have equal stored values, and any drawn text would show as a difference.
    QCOMPARE(shot, QImage(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

QTEST_MAIN(TestPushButton)
#include "tst_pushbutton.moc"
