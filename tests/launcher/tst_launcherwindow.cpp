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

#include <unistd.h>

class TestLauncherWindow : public QObject
{
    Q_OBJECT

private slots:
    void lookOfTheWindow()
    {
        MainWindow window(nullptr, MainWindow::PreviewOnly);
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        // The mask leaves just the window type bits, so hints such as FramelessWindowHint do not
        // disturb the comparison.
        QCOMPARE(window.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
        QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(window.size(), QSize(400, 150));
        // Equal limits mean that the window cannot be resized.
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
        // A new QImage holds undefined pixels; the corner checks need a known transparent start,
        // since the window paints nothing there.
        image.fill(Qt::transparent);
        window.render(&image);
        // A translucent window: the corners outside the rounded panel stay see-through,
        // the panel is white at alpha 200, its outline drawn with the default (black) pen.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(399, 149)), 0);
        QCOMPARE(image.pixelColor(200, 40), QColor(255, 255, 255, 200));
        QCOMPARE(image.pixelColor(5, 75), QColor(255, 255, 255, 200));
        // Middle of the bottom row, y = 149 of 150. Only a dark, not fully transparent colour is
        // asked for, so an edge blended with its surroundings passes.
        const QColor outline = image.pixelColor(200, 149);
        QVERIFY2(outline.alpha() > 0 && outline.red() < 60,
                 qPrintable(outline.name(QColor::HexArgb)));
    }

    // Without a main program in the installation the user is told so, and the
    // launcher still ends.
    void missingMainProgramIsReported()
    {
        QTemporaryDir install;
        const BoxSeen box = runLauncherWindow(install.path());

        QCOMPARE(box.title, QStringLiteral("启动主程序错误"));
        QCOMPARE(box.text, kStartError);
        QCOMPARE(box.status, QStringLiteral("未能加载配置文件本次更新取消！"));
        // A single request: the 404 for the manifest is taken as final and not tried again.
        QCOMPARE(box.requests, 1);
    }

    // A main program that another user could have replaced is not started: the
    // user is told as for a damaged one.
    void untrustedMainProgramIsNotStarted_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("title"); // of the box shown, empty: none
        QTest::addColumn<bool>("started");
        const QString refused = QStringLiteral("启动主程序错误");
        QTest::newRow("trusted program is started") << "trusted" << QString() << true;
        QTest::newRow("program writable by the group") << "group" << refused << false;
        QTest::newRow("program writable by others") << "others" << refused << false;
        QTest::newRow("installation writable by the group") << "folder" << refused << false;
        QTest::newRow("program of another user") << "owner" << refused << false;
    }

    void untrustedMainProgramIsNotStarted()
    {
        QFETCH(QString, mode);
        QFETCH(QString, title);
        QFETCH(bool, started);
        // The owner row needs chown to another user, which an ordinary account may not do.
        if (mode == QLatin1String("owner") && ::geteuid() != 0)
            QSKIP("only root can give a file to another user");

        QTemporaryDir install;
        const QString program = install.filePath(QStringLiteral("Miradesk"));
        QVERIFY(QFile::copy(QStringLiteral(FAKE_MIRADESK), program));
        const QFile::Permissions usual = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadUser | QFile::WriteUser | QFile::ExeUser |
                                         QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                         QFile::ExeOther;
        // Program and folder both get 0755 first, because QTemporaryDir creates its folder as 0700
        // and a copy takes over the mode of its source. Each refused row then differs from the
        // trusted one in a single point.
        QVERIFY(QFile::setPermissions(program, usual));
        QVERIFY(QFile::setPermissions(install.path(), usual));
        if (mode == QLatin1String("group"))
            QVERIFY(QFile::setPermissions(program, usual | QFile::WriteGroup));
        else if (mode == QLatin1String("others"))
            QVERIFY(QFile::setPermissions(program, usual | QFile::WriteOther));
        else if (mode == QLatin1String("folder"))
            QVERIFY(QFile::setPermissions(install.path(), usual | QFile::WriteGroup));
        else if (mode == QLatin1String("owner"))
            QCOMPARE(::chown(QFile::encodeName(program).constData(), 65534, 65534), 0);

        const BoxSeen box = runLauncherWindow(install.path());

        QCOMPARE(box.title, title);
        const QString marker = install.filePath(QStringLiteral("miradesk-started.txt"));
        // A start may take up to 10 s to show. Where none is expected, the marker gets 300 ms to
        // appear, and waitFor returning false is the wanted result.
        QCOMPARE(TestSupport::waitFor([&] { return QFile::exists(marker); }, started ? 10000 : 300),
                 started);
    }

private:
    // Title and text stay empty if no box appears; the row with the trusted program relies on
    // that.
    struct BoxSeen
    {
        QString title;
        QString text;
        QString status;   // the window's label when it closed
        int requests = 0; // that reached the update server
    };

    // Runs the launcher window in the installation until it closes, against an update
    // server without a manifest, pressing OK on the message box it may show.
    BoxSeen runLauncherWindow(const QString &install)
    {
        const QString previous = QDir::currentPath();
        QDir::setCurrent(install);
        TestHttpServer server;
        server.route("GET", "/update.xml", ScriptedReply::withStatus(404));
        TestSupport::writeHostsIni({{HostRole::VendorUpdateHost, server.baseUrl()}});
        BoxSeen seen;
        // A modal box keeps control until it is answered, so the test cannot press its button in
        // sequence. The timer still fires while the box is open. It is started before the window
        // exists so that an early box is answered too.
        QTimer answer;
        // The lambda refers to the local seen, which is fine as long as the timer dies with this
        // function.
        connect(&answer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen.title = box->windowTitle();
            seen.text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        answer.start(20);

        MainWindow window;
        window.show();
        // On a timeout the status says so, which is easier to read in a failed comparison than an
        // old label text.
        if (!TestSupport::waitFor([&] { return !window.isVisible(); }, 10000))
            seen.status = QStringLiteral("window still open");
        else
            seen.status = window.findChild<QLabel *>()->text();
        seen.requests = server.requestCount();
        // Restored before the caller's QTemporaryDir removes the installation, which would leave
        // the process in a deleted folder.
        QDir::setCurrent(previous);
        return seen;
    }

    // Compared in full with the box, so a change to the message has to be made here as well.
    const QString kStartError =
        QStringLiteral("可能主程序不存在或者被破坏！解决办法：重新到下载并安装Vantrel夺宝助手！");
};

// Widgets need a QApplication, hence not the guiless main of the other launcher tests.
QTEST_MAIN(TestLauncherWindow)
#include "tst_launcherwindow.moc"
