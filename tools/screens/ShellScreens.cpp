#include "ShellScreens.h"

#include "ScreenShooter.h"

#include "accounts/PlatformType.h"
#include "accounts/UserInfoListItem.h"
#include "desk/MainWindow.h"
#include "shell/chrome/DropShadowWidget.h"
#include "shell/chrome/TitleWidget.h"
#include "shell/messages/LoadingWidget.h"
#include "shell/messages/MsgBox.h"
#include "shell/messages/ToastWidget.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace ShellScreens {
namespace {

// A bare chrome dialog with the title strip most dialogs paint.
class SampleDialog : public DropShadowWidget
{
public:
    // withIcon chooses between the strip the base class paints and a plain one painted here.
    SampleDialog(const QColor &strip, bool withIcon) : m_strip(strip), m_withIcon(withIcon) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintShadow(painter);
        if (m_withIcon) {
            paintTitleStrip(painter, m_strip);
        } else {
            // The plain strip sits 6 pixels in from the left, top and right; in a dialog 400 wide
            // it is 388 wide. Without NoPen the outline would make it a pixel larger.
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_strip);
            painter.drawRect(6, 6, width() - 12, 30);
        }
    }

private:
    QColor m_strip;
    bool m_withIcon;
};

QWidget *sampleDialog(const QColor &strip, bool withIcon, int buttonStyle, const QString &text)
{
    auto *dialog = new SampleDialog(strip, withIcon);
    auto *title = new TitleWidget(dialog);
    title->setButtonStyle(buttonStyle);
    // The setting button comes with style 2 only, so the light dialog, which uses style 1, has
    // none.
    title->showSettingButton(buttonStyle == 2);
    auto *body = new QLabel(text, dialog);
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    // The stretch gives the text all the height the title leaves.
    layout->addWidget(body, 1);
    dialog->resize(400, 260);
    return dialog;
}

MsgBox *messageBox(const QString &text, bool okHidden)
{
    auto *box = new MsgBox;
    box->setInfo(QStringLiteral("系统提示"), text,
                 QPixmap(QStringLiteral(":/systembutton/attention")), okHidden);
    return box;
}

} // namespace

QWidget *chromeDialog()
{
    return sampleDialog(QColor(232, 86, 29), true, 2,
                        QStringLiteral("窗口外框：标题栏（按钮样式 2，显示设置按钮）与阴影"));
}

QWidget *lightChromeDialog()
{
    return sampleDialog(QColor(227, 227, 229), false, 1,
                        QStringLiteral("窗口外框：浅色标题栏（按钮样式 1）"));
}

QWidget *questionBox()
{
    return messageBox(QStringLiteral("是否确认退出Vantrel夺宝助手？"), false);
}

QWidget *noticeBox()
{
    return messageBox(QStringLiteral("用户名或密码错误"), true);
}

QWidget *toast()
{
    auto *toast = new ToastWidget;
    toast->showMessage(QStringLiteral("参与成功"));
    return toast;
}

QWidget *busyPanel()
{
    // The same widget as the toast, but filled through setPanelText instead of showMessage.
    auto *panel = new ToastWidget;
    panel->setPanelText(QStringLiteral("正在加载，请稍候..."));
    return panel;
}

QWidget *loading()
{
    auto *loading = new LoadingWidget;
    loading->resize(180, 80);
    loading->start();
    return loading;
}

namespace {

// A round sample avatar in one colour with a letter, in the PNG bytes an avatar reply carries.
QByteArray sampleAvatar(const QColor &colour, const QString &letter)
{
    QImage image(80, 80, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared first; the corners outside the circle
    // stay transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(image.rect());
    QFont font = painter.font();
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, letter);
    painter.end();
    return ScreenShooter::pngBytes(image);
}

// A sub-account row as its session reports it: the row itself never logs in here, its session
// only says what a login would have said.
UserInfoListItem *addSampleRow(MainWindow *window, const SubAccount &record)
{
    // List 0 takes the PlatformType::Netease accounts, list 1 the others.
    QListWidget *list = window->list(record.type == PlatformType::Netease ? 0 : 1);
    auto *row = new QListWidgetItem(list);
    // A list row does not grow to fit the widget set on it, so its size is given by hand.
    row->setSizeHint(QSize(270, 80));
    auto *item = new UserInfoListItem;
    // The list takes ownership of the widget here, so the returned pointer is only for talking to
    // the row.
    list->setItemWidget(row, item);
    item->showUserInfo(record);
    return item;
}

// Reports a successful sign-in through the row's session: first the name and the detail line, then
// an avatar with the first letter of the nickname. It reads the record back from the row, so it
// has to follow addSampleRow.
void signedIn(UserInfoListItem *item, const QString &detail, const QColor &colour)
{
    const SubAccount &record = item->subAccount();
    emit item->session()->profileRead(record.nickname, detail);
    emit item->session()->avatarLoaded(sampleAvatar(colour, record.nickname.left(1)));
}

} // namespace

// Sub-accounts in both states a row shows, filled in as their sessions report; the name goes
// straight to its label, since setNickname would also open the push connection.
QWidget *mainWindow()
{
    auto *window = new MainWindow;
    window->setCounts({{Platform::Netease, 2}, {Platform::Yyg, 1}});
    window->nameLabel()->setText(QStringLiteral("<b>13800138000</b>"));
    SubAccount netease;
    netease.type = PlatformType::Netease;
    netease.account = QStringLiteral("qingfeng2016@163.com");
    netease.nickname = QStringLiteral("清风徐来2016");
    netease.uid = 93821771;
    signedIn(addSampleRow(window, netease), QString::number(netease.uid), QColor(233, 39, 76));
    SubAccount held = netease;
    held.account = QStringLiteral("duobao_user@163.com");
    held.nickname.clear();
    held.uid = 0;
    emit addSampleRow(window, held)
        ->session()
        ->signInFailed(AccountSession::Failure::Profile,
                       QStringLiteral("登录失败，点击处理此问题"));
    SubAccount yyg;
    yyg.type = PlatformType::Yyg;
    yyg.account = QStringLiteral("15800001111");
    yyg.nickname = QStringLiteral("云购小能手");
    yyg.uid = 1027734;
    signedIn(addSampleRow(window, yyg), yyg.account, QColor(232, 86, 29));
    window->loadingWidget()->close();
    return window;
}

} // namespace ShellScreens
