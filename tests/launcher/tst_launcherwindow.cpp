#include "launcher/MainWindow.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestLauncherWindow : public QObject
{
    Q_OBJECT

private slots:
    void lookOfTheWindow()
    {
        MainWindow window(nullptr, MainWindow::PreviewOnly);
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(window.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
        QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(window.size(), QSize(400, 150));
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QCOMPARE(window.windowTitle(), QStringLiteral("MainWindow"));
        QCOMPARE(window.palette().color(QPalette::Inactive, QPalette::Window),
                 QColor(255, 245, 225));
        const QList<QLabel *> labels = window.findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), QStringLiteral("正在读取更新文件，请稍后......"));
        QCOMPARE(labels.first()->alignment(), Qt::AlignCenter);
        QCOMPARE(labels.first()->styleSheet(), QStringLiteral("font: 75 13px '微软雅黑';"));

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        window.render(&image);
        // A translucent window: the corners outside the rounded panel stay see-through,
        // the panel is white at alpha 200, its outline drawn with the default (black) pen.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(399, 149)), 0);
        QCOMPARE(image.pixelColor(200, 40), QColor(255, 255, 255, 200));
        QCOMPARE(image.pixelColor(5, 75), QColor(255, 255, 255, 200));
        const QColor outline = image.pixelColor(200, 149);
        QVERIFY2(outline.alpha() > 0 && outline.red() < 60,
                 qPrintable(outline.name(QColor::HexArgb)));
    }

    // Without a main program in the installation the user is told so, and the
    // launcher still ends.
    void missingMainProgramIsReported()
    {
        QTemporaryDir install;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(install.path()));
        TestHttpServer server;
        server.route("GET", "/update.xml", ScriptedReply::withStatus(404));
        TestSupport::writeHostsIni({{HostRole::VendorUpdateHost, server.baseUrl()}});

        QString title;
        QString text;
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        answer.start(20);

        MainWindow window;
        window.show();
        QVERIFY(TestSupport::waitFor([&] { return !window.isVisible(); }, 10000));
        QDir::setCurrent(previous);

        QCOMPARE(title, QStringLiteral("启动主程序错误"));
        QCOMPARE(text,
                 QStringLiteral(
                     "可能主程序不存在或者被破坏！解决办法：重新到下载并安装Vantrel夺宝助手！"));
        QCOMPARE(window.findChild<QLabel *>()->text(),
                 QStringLiteral("未能加载配置文件本次更新取消！"));
        QCOMPARE(server.requestCount(), 1);
    }
};

QTEST_MAIN(TestLauncherWindow)
#include "tst_launcherwindow.moc"
