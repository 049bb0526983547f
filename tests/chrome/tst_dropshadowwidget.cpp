/*
 * Checks a frameless dialog that paints its own shadow: how it follows a drag, that Esc and Enter
 * leave it open, and that its pixels match a frame drawn here. Mouse events are built by hand and
 * sent straight to the widget, so the position of the real cursor plays no part. The reference
 * frame repeats the five alpha values that are also checked one by one through shadowAlpha, so a
 * change to the shadow has to be made in both places. Each case builds its own dialog.
 */
#include "shell/chrome/DropShadowWidget.h"
#include "shell/messages/MsgBox.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtTest>

#include <memory>

namespace {

// Takes a global position and maps it on each call, because the widget may have moved since the
// last event and the same global point then has another local one. The event is handled before
// this returns, so callers can compare the position at once.
void sendMouse(QWidget *widget, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
               const QPoint &globalPos)
{
    QMouseEvent event(type, widget->mapFromGlobal(globalPos), globalPos, button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The frame as it should look: a white body and five black outlines, alpha 108 down to 8.
QImage expectedFrame(const QSize &size)
{
    const int alphas[] = {108, 58, 37, 21, 8};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and everything below is blended onto them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRect(5, 5, size.width() - 10, size.height() - 10);
    painter.fillPath(body, Qt::white);
    // Each outline lies one pixel further out than the last. For a 120x90 widget the first is
    // 110x80 at (5, 5), on the edge of the body, and the fifth is 118x88 at (1, 1).
    for (int i = 0; i < 5; ++i) {
        QPainterPath outline;
        outline.addRect(5 - i, 5 - i, size.width() - 10 + 2 * i, size.height() - 10 + 2 * i);
        painter.setPen(QColor(0, 0, 0, alphas[i]));
        painter.drawPath(outline);
    }
    return image;
}

} // namespace

class TestDropShadowWidget : public QObject
{
    Q_OBJECT

private slots:
    void dragMovesOnlyWithLeftButton_data();
    void dragMovesOnlyWithLeftButton();
    void keysLeaveChromeDialogOpen_data();
    void keysLeaveChromeDialogOpen();
    void shadowAlphaFallsOutward_data();
    void shadowAlphaFallsOutward();
    void shadowPixelsMatchFrame();
    void isFramelessTranslucentDialog();
};

void TestDropShadowWidget::dragMovesOnlyWithLeftButton_data()
{
    // The button is kept as an int and cast back in the test, which spares registering the Qt enum
    // as a metatype.
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("travel");
    QTest::addColumn<bool>("moves");
    QTest::newRow("left, right-down") << int(Qt::LeftButton) << QPoint(40, 25) << true;
    QTest::newRow("left, up-left") << int(Qt::LeftButton) << QPoint(-30, -12) << true;
    QTest::newRow("right") << int(Qt::RightButton) << QPoint(40, 25) << false;
    QTest::newRow("middle") << int(Qt::MiddleButton) << QPoint(40, 25) << false;
}

void TestDropShadowWidget::dragMovesOnlyWithLeftButton()
{
    QFETCH(int, button);
    QFETCH(QPoint, travel);
    QFETCH(bool, moves);
    const auto mouseButton = Qt::MouseButton(button);

    DropShadowWidget widget;
    widget.resize(300, 200);
    widget.move(200, 150);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    // Read after the window is exposed, because a window manager may have put it somewhere other
    // than (200, 150).
    const QPoint start = widget.pos();

    // Grab the window at an arbitrary free spot and move in two steps.
    const QPoint grip = widget.mapToGlobal(QPoint(120, 80));
    // Positions are global and counted from the grip. For a travel of (40, 25) the first move goes
    // to (20, 13) and the second to (40, 25). A widget that added each distance to its current
    // position would end at (60, 38), which a single move would not reveal.
    sendMouse(&widget, QEvent::MouseButtonPress, mouseButton, mouseButton, grip);
    sendMouse(&widget, QEvent::MouseMove, Qt::NoButton, mouseButton, grip + travel / 2);
    sendMouse(&widget, QEvent::MouseMove, Qt::NoButton, mouseButton, grip + travel);
    QCOMPARE(widget.pos(), moves ? start + travel : start);

    // After the release, moving the mouse leaves the window where it is.
    const QPoint settled = widget.pos();
    // From here no button is held, so the next move must not be taken as part of the drag.
    sendMouse(&widget, QEvent::MouseButtonRelease, mouseButton, Qt::NoButton, grip + travel);
    sendMouse(&widget, QEvent::MouseMove, Qt::NoButton, Qt::NoButton,
              grip + travel + QPoint(50, 50));
    QCOMPARE(widget.pos(), settled);
}

void TestDropShadowWidget::keysLeaveChromeDialogOpen_data()
{
    QTest::addColumn<bool>("messageBox");
    QTest::addColumn<int>("key");
    QTest::newRow("plain, Esc") << false << int(Qt::Key_Escape);
    QTest::newRow("plain, Enter") << false << int(Qt::Key_Return);
    QTest::newRow("message box, Esc") << true << int(Qt::Key_Escape);
}

void TestDropShadowWidget::keysLeaveChromeDialogOpen()
{
    QFETCH(bool, messageBox);
    QFETCH(int, key);

    std::unique_ptr<DropShadowWidget> dialog;
    if (messageBox) {
        auto *box = new MsgBox;
        box->setInfo(QStringLiteral("系统提示"), QStringLiteral("text"), QPixmap(), false);
        // Handed over only after setInfo, which is called through the MsgBox pointer; from here on
        // both kinds are handled as DropShadowWidget.
        dialog.reset(box);
    } else {
        dialog.reset(new DropShadowWidget);
        dialog->resize(200, 120);
    }
    // A plain QDialog rejects itself on Esc. Both signals are watched so that a close is noticed
    // along with its result, not only by the window vanishing.
    QSignalSpy rejected(dialog.get(), &QDialog::rejected);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    dialog->setFocus();

    QTest::keyClick(dialog.get(), Qt::Key(key));
    // Gives a close that was queued rather than done at once the time to take effect before the
    // checks.
    QTest::qWait(20);
    QVERIFY(dialog->isVisible());
    QCOMPARE(rejected.count(), 0);
    QCOMPARE(finished.count(), 0);
}

void TestDropShadowWidget::shadowAlphaFallsOutward_data()
{
    // Counted from the body outwards, like i in expectedFrame.
    QTest::addColumn<int>("outline");
    QTest::addColumn<int>("alpha");
    QTest::newRow("innermost") << 0 << 108;
    QTest::newRow("second") << 1 << 58;
    QTest::newRow("third") << 2 << 37;
    QTest::newRow("fourth") << 3 << 21;
    QTest::newRow("outermost") << 4 << 8;
}

void TestDropShadowWidget::shadowAlphaFallsOutward()
{
    QFETCH(int, outline);
    QFETCH(int, alpha);
    QCOMPARE(DropShadowWidget::shadowAlpha(outline), alpha);
}

void TestDropShadowWidget::shadowPixelsMatchFrame()
{
    DropShadowWidget widget;
    widget.resize(120, 90);
    // The widget is never shown; grab paints it into a pixmap. The conversion puts it in the same
    // format as the reference.
    const QImage shot =
        widget.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage expected = expectedFrame(widget.size());
    QCOMPARE(shot.size(), expected.size());

    // Every pixel, corners included, as the frame should be drawn.
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb got = shot.pixel(x, y);
            const QRgb want = expected.pixel(x, y);
            // Blending may round differently by one step, so 57 passes for 58 and 56 does not.
            // Comparing red is enough for the colour, as the frame is only black and white and its
            // green and blue equal its red.
            if (qAbs(qAlpha(got) - qAlpha(want)) > 1 || qAbs(qRed(got) - qRed(want)) > 1)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2): alpha %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(qAlpha(got))
                                     .arg(qAlpha(want))));
        }
    }
    const int midY = widget.height() / 2;
    const int midX = widget.width() / 2;
    // The shadow is black and darkens towards the body; outside it the window is clear.
    QVERIFY(qAlpha(shot.pixel(0, midY)) < qAlpha(shot.pixel(2, midY)));
    // Columns 0, 2 and 4 lie in the shadow on the left; the body starts at column 5.
    QVERIFY(qAlpha(shot.pixel(2, midY)) < qAlpha(shot.pixel(4, midY)));
    QCOMPARE(qRed(shot.pixel(2, midY)), 0);
    QCOMPARE(shot.pixel(midX, midY), qRgba(255, 255, 255, 255));
    QCOMPARE(qAlpha(shot.pixel(0, 0)), qAlpha(expected.pixel(0, 0)));
}

void TestDropShadowWidget::isFramelessTranslucentDialog()
{
    DropShadowWidget widget;
    QVERIFY(widget.windowFlags() & Qt::FramelessWindowHint);
    // Qt::Dialog shares a bit with the other window types, so testing it with a plain & would also
    // succeed for an ordinary window. The mask makes it an exact comparison.
    QCOMPARE(widget.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(widget.testAttribute(Qt::WA_TranslucentBackground));
}

QTEST_MAIN(TestDropShadowWidget)
#include "tst_dropshadowwidget.moc"
