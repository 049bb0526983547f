/*
 * Checks that a loading animation shows the resource picture of its current frame, returns from
 * frame 8 to frame 1, and runs its timer only after start(). The first two cases step by hand, so
 * only the last depends on time.
 */
#include "shell/messages/LoadingWidget.h"

#include <QLabel>
#include <QTimer>
#include <QtTest>

namespace {

// Both helpers convert to one format, because QImage counts images of different formats as
// unequal.
QImage frameImage(int frame)
{
    return QImage(QStringLiteral(":/loginDialog/%1").arg(frame))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage shownImage(const LoadingWidget &loading)
{
    return loading.pictureLabel()
        ->pixmap(Qt::ReturnByValue)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class TestLoadingWidget : public QObject
{
    Q_OBJECT

private slots:
    void startsAtTheFirstFrame();
    void cyclesThroughEightFrames();
    void startRunsTheFrameTimer();
};

void TestLoadingWidget::startsAtTheFirstFrame()
{
    LoadingWidget loading;
    QCOMPARE(loading.frameNumber(), 1);
    QCOMPARE(shownImage(loading), frameImage(1));
    QCOMPARE(loading.pictureLabel()->size(), frameImage(1).size());
    QVERIFY(loading.pictureLabel()->hasScaledContents());
    QVERIFY(!loading.frameTimer()->isActive());
}

void TestLoadingWidget::cyclesThroughEightFrames()
{
    // Frames must differ, or the comparisons below would prove nothing.
    for (int frame = 2; frame <= 8; ++frame)
        QVERIFY(frameImage(frame) != frameImage(frame - 1));

    LoadingWidget loading;
    // The widget starts at frame 1, so eight steps lead back to it; the ninth shows that the cycle
    // goes on.
    const int expected[] = {2, 3, 4, 5, 6, 7, 8, 1, 2};
    for (int frame : expected) {
        loading.updatePixmap();
        QCOMPARE(loading.frameNumber(), frame);
        QCOMPARE(shownImage(loading), frameImage(frame));
    }
}

void TestLoadingWidget::startRunsTheFrameTimer()
{
    LoadingWidget loading;
    loading.start();
    QVERIFY(loading.frameTimer()->isActive());
    QCOMPARE(loading.frameTimer()->interval(), 100);
    // At 100 ms a frame this leaves room for about twenty ticks on a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(loading.frameNumber() != 1, 2000);
}

QTEST_MAIN(TestLoadingWidget)
#include "tst_loadingwidget.moc"
