#include "accounts/PlatformType.h"
#include "accounts/SubAccount.h"
#include "accounts/UserInfoListItem.h"
#include "desk/MainWindow.h"
#include "desk/notice/NoticeWidget.h"
#include "records/DashboardWindow.h"
#include "records/SetGoodsValue.h"
#include "shell/core/LogHandler.h"
#include "shell/messages/MsgBox.h"
#include "shell/messages/ToastWidget.h"
#include "tests/support/OpenedFiles.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestKit.h"
#include "trend/BetWidget.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QtTest>

#include <memory>

// What hostile servers put into texts the windows show: markup in a nickname, a
// notice title, an "info" text or a goods name is shown as the characters it is
// (a rendered <img> makes Qt open the file it names, on the GUI thread); and the
// push port, which any local process can hold, cannot flood the log.
namespace {

const char kPictureName[] = "hostile.png";

// The text a label puts on screen: its markup rendered when it renders markup.
QString rendered(const QLabel *label)
{
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

bool showsLiterally(const QLabel *label, const QString &text)
{
    return rendered(label).contains(text);
}

} // namespace

class TestServerText : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    std::unique_ptr<OpenedFiles> m_opened;
    // Markup naming a real picture, so that rendering it would read the file.
    QString m_image;

    // Paints the widget as the screen would; the picture must not have been read.
    void expectPictureNotRead(QWidget *widget)
    {
        widget->grab();
        QCOMPARE(m_opened->take(kPictureName), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QFile picture(m_folder.filePath(QLatin1String(kPictureName)));
        QVERIFY(picture.open(QIODevice::WriteOnly));
        picture.write(TestSupport::pngBytes(Qt::red, QSize(48, 48)));
        picture.close();
        m_opened = std::make_unique<OpenedFiles>(m_folder.path());
        QVERIFY(m_opened->isValid());
        m_image = QStringLiteral("<img src='%1'>").arg(picture.fileName());
    }

    void init()
    {
        TestSupport::cleanWorkingDirectory();
        QFile::remove(QStringLiteral("win.ini")); // a win is announced once per file
        m_opened->take(kPictureName);
    }
    void cleanup()
    {
        WidgetTestKit::dismissMessages();
        WidgetTestKit::closeAllWindows();
    }

    void vendorNicknameIsText()
    {
        TestSupport::writeHostsIni(
            {{HostRole::VendorUserPush, QStringLiteral("tcp://127.0.0.1:1")}});
        MainWindow w;
        w.setNickname(m_image);
        QVERIFY2(showsLiterally(w.nameLabel(), m_image), qPrintable(w.nameLabel()->text()));
        // Still bold, as always.
        QVERIFY(w.nameLabel()->text().startsWith(QStringLiteral("<b>")));
        expectPictureNotRead(&w);
    }

    void platformNicknameIsText()
    {
        SubAccount record = SubAccount::fromList(QStringLiteral("n1@163.com"), QStringLiteral("pw"),
                                                 PlatformType::Netease, 7, m_image, 0, QString());
        UserInfoListItem item;
        item.showUserInfo(record);
        QVERIFY(showsLiterally(item.nameLabel(), m_image));
        QCOMPARE(item.nameLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(item.statusLabel()->textFormat(), Qt::PlainText);

        DashboardWindow dashboard;
        dashboard.setupAccount(record, CookieSource(), QStringLiteral("n1@163.com"));
        QVERIFY(showsLiterally(dashboard.titleLabel(), m_image));
        expectPictureNotRead(&item);
        expectPictureNotRead(&dashboard);
    }

    void noticeTitleIsText()
    {
        TestHttpServer server;
        QByteArray title = m_image.toUtf8();
        server.route("GET", "/notice.php",
                     ScriptedReply::json("{\"list\":[{\"title\":\"" + title +
                                         "\",\"link\":\"\",\"type\":1}]}"));
        TestSupport::writeHostsIni({{HostRole::VendorNewsApi, server.baseUrl()}});
        NoticeWidget widget;
        QVERIFY(TestSupport::waitFor([&] { return widget.textLabel()->text() == m_image; }));
        QVERIFY(showsLiterally(widget.textLabel(), m_image));
        expectPictureNotRead(&widget);
    }

    void infoTextsAreText()
    {
        QWidget owner;
        auto *toast = new ToastWidget(&owner);
        toast->showMessage(m_image);
        QVERIFY(showsLiterally(toast->label(), m_image));
        auto *panel = new ToastWidget(&owner);
        panel->setPanelText(m_image);
        QVERIFY(showsLiterally(panel->label(), m_image));

        MsgBox box;
        box.setInfo(m_image, m_image, QPixmap(), true);
        const QList<QLabel *> labels = box.findChildren<QLabel *>();
        int shown = 0;
        for (const QLabel *label : labels)
            if (label->text() == m_image) {
                QVERIFY(showsLiterally(label, m_image));
                ++shown;
            }
        QCOMPARE(shown, 2);
        expectPictureNotRead(toast);
        expectPictureNotRead(panel);
        expectPictureNotRead(&box);
    }

    void goodsNameIsText()
    {
        SetGoodsValue dialog;
        dialog.setGoodsName(m_image);
        QVERIFY(showsLiterally(dialog.promptLabel(), m_image));
        expectPictureNotRead(&dialog);
    }

    // The trend window's labels keep their markup; what the platform sent in them
    // (goods name, winner, period) is escaped, and so is the win toast built from them.
    void trendLabelsEscapeWhatThePlatformSent()
    {
        TestHttpServer server;
        const QByteArray evil = m_image.toUtf8();
        server.route("GET", "/JPData",
                     ScriptedReply::ok("{\"listItems\":[{\"codePeriod\":\"21\",\"codeQuantity\":"
                                       "\"1000\",\"codeSales\":\"400\",\"codeID\":\"9021\"}]};"));
        server.route("GET", "/member/", ScriptedReply::ok("<html></html>"));
        server.route("GET", "/", [evil](const RecordedRequest &request) {
            if (request.query().startsWith("goodsList"))
                return ScriptedReply::json("{\"Lists\":[{\"goodsSName\":\"" + evil + "\"}]}");
            return ScriptedReply::json(
                "{\"Status\":0,\"Lists\":[{\"codeRNO\":10000500,\"codePeriod\":19,\"luckyPos\":"
                "500,\"buyNum\":8,\"userName\":\"" +
                evil + "\",\"codePrice\":1000}]}");
        });
        const QString base = server.baseUrl();
        TestSupport::writeHostsIni({{HostRole::YygWeixin, base},
                                    {HostRole::YygMobileWeb, base},
                                    {HostRole::YygWeb, base},
                                    {HostRole::VendorYygApi, base}});
        BetWidget widget;
        widget.setUserID(8801);
        widget.setCookieStore(QSharedPointer<NetworkCookie>::create());
        widget.setType(PlatformType::Yyg);
        widget.setAccountInfo(QStringLiteral("15800002222"), m_image);
        widget.resize(998, 620);
        widget.show();
        widget.setGoodsID(QStringLiteral("25001"));
        QVERIFY(WidgetTestKit::press(widget.watchButton()));

        QVERIFY(
            TestSupport::waitFor([&] { return showsLiterally(widget.goodsNameLabel(), m_image); }));
        QVERIFY(
            TestSupport::waitFor([&] { return showsLiterally(widget.statusLabel(), m_image); }));
        QVERIFY(
            TestSupport::waitFor([&] { return !WidgetTestKit::toastTexts(&widget).isEmpty(); }));
        const QList<ToastWidget *> toasts = widget.findChildren<ToastWidget *>();
        QVERIFY(!toasts.isEmpty());
        for (ToastWidget *toast : toasts) {
            QVERIFY2(showsLiterally(toast->label(), m_image), qPrintable(toast->label()->text()));
            expectPictureNotRead(toast);
        }
        expectPictureNotRead(&widget);
    }

    // The push port answers with a flood: no more than a few KB of it is read, and the
    // connection is dropped.
    void pushFloodIsCut()
    {
        QTcpServer push;
        QVERIFY(push.listen(QHostAddress::LocalHost, 0));
        TestSupport::writeHostsIni({{HostRole::VendorUserPush,
                                     QStringLiteral("tcp://127.0.0.1:%1").arg(push.serverPort())}});
        LogHandler::install();
        MainWindow w;
        w.setNickname(m_image);
        QVERIFY(push.waitForNewConnection(5000));
        QTcpSocket *peer = push.nextPendingConnection();
        // The announcement is built from the name itself, not from what the label holds.
        const QByteArray announced = "reg<b>" + m_image.toLocal8Bit() + "</b>";
        QByteArray received;
        QVERIFY(TestSupport::waitFor([&] {
            received += peer->readAll();
            return received.size() >= announced.size();
        }));
        QCOMPARE(received, announced);

        const qint64 logBefore = TestSupport::readLog().size();
        const QByteArray block(64 * 1024, 'F');
        qint64 sent = 0;
        QVERIFY(TestSupport::waitFor(
            [&] {
                if (peer->state() != QAbstractSocket::ConnectedState)
                    return true;
                if (peer->bytesToWrite() < 256 * 1024 && sent < 64 * 1024 * 1024)
                    sent += peer->write(block);
                return false;
            },
            20000));
        QCOMPARE(w.pushSocket()->state(), QAbstractSocket::UnconnectedState);
        const qint64 grown = TestSupport::readLog().size() - logBefore;
        // A few KB of it at most, where the flood was megabytes.
        QVERIFY2(grown < 16 * 1024, qPrintable(QString::number(grown)));
        QVERIFY(TestSupport::readLog().contains("FFFF"));
    }
};

QTEST_MAIN(TestServerText)
#include "tst_servertext.moc"
