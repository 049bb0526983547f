#include "ShellScreens.h"

#include "desk/MainWindow.h"
#include "shell/chrome/DropShadowWidget.h"
#include "shell/chrome/TitleWidget.h"
#include "shell/messages/LoadingWidget.h"
#include "shell/messages/MsgBox.h"
#include "shell/messages/ToastWidget.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace ShellScreens {
namespace {

// A bare chrome dialog with the title strip most dialogs paint.
class SampleDialog : public DropShadowWidget
{
public:
    SampleDialog(const QColor &strip, bool withIcon) : m_strip(strip), m_withIcon(withIcon) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintShadow(painter);
        if (m_withIcon) {
            paintTitleStrip(painter, m_strip);
        } else {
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
    title->showSettingButton(buttonStyle == 2);
    auto *body = new QLabel(text, dialog);
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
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

// Without sub-accounts, so nothing logs in; the name goes straight to its label, since
// setNickname would also open the push connection.
QWidget *mainWindow()
{
    auto *window = new MainWindow;
    window->setCounts(2, 1);
    window->nameLabel()->setText(QStringLiteral("<b>13800138000</b>"));
    return window;
}

} // namespace ShellScreens
