#pragma once

#include "shell/chrome/DropShadowWidget.h"

#include <QPixmap>
#include <QString>

class PushButton;
class QLabel;
class QPushButton;

// The system's message box: title, picture, text and "确定"/"取消" (or a lone "确定").
// exec() returns 1 when OK was clicked and 0 otherwise.
class MsgBox : public DropShadowWidget
{
    Q_OBJECT

public:
    explicit MsgBox(QWidget *parent = nullptr);
    ~MsgBox() override;

    // With okHidden the box carries only one button, "确定", which rejects.
    void setInfo(const QString &title, const QString &text, const QPixmap &picture, bool okHidden);

    // A "系统提示" box with the attention picture and a lone "确定", shown
    // without blocking; it deletes itself when closed.
    static MsgBox *showNotice(const QString &text, bool modal = true);

    QPushButton *okButton() const { return m_okButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    PushButton *closeButton() const { return m_closeButton; }

public slots:
    void okOperate();
    void cancelOperate();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_titleLabel;
    QLabel *m_windowIconLabel;
    PushButton *m_closeButton;
    QLabel *m_messageIconLabel;
    QLabel *m_messageLabel;
    QPushButton *m_okButton;
    QPushButton *m_cancelButton;
    const QString m_okText = QStringLiteral("确定");
    const QString m_cancelText = QStringLiteral("取消");
};
