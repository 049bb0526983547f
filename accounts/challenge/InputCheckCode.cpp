/*
 * Lays out the code dialog and passes data between it and its list item: pictures and error texts
 * come in through setImage and showError, and the typed code goes out through the parent widget.
 * The dialog sends no request and holds no challenge id, so it depends on its parent being the
 * item that does.
 */
#include "accounts/challenge/InputCheckCode.h"

#include "accounts/UserInfoListItem.h"
#include "shell/chrome/PictureReading.h"
#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "shell/messages/ToastWidget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

InputCheckCode::InputCheckCode(QWidget *parent) : DropShadowWidget(parent)
{
    setObjectName(QStringLiteral("InputCheckCode"));
    setFixedSize(335, 300);

    m_titleWidget = new TitleWidget(this);
    m_titleWidget->setButtonStyle(2);
    connect(m_titleWidget->closeButton(), &QPushButton::clicked, this,
            &InputCheckCode::exitMainWindow);
    connect(m_titleWidget->minButton(), &QPushButton::clicked, this, &QWidget::showMinimized);

    m_pictureLabel = new QLabel(this);
    m_pictureLabel->setFixedSize(160, 50);
    m_codeEdit = new QLineEdit(this);
    m_codeEdit->setFixedSize(160, 35);
    m_codeEdit->setAccessibleName(QStringLiteral("验证码"));

    // Created without a parent, like the button row below; addLayout on the main layout takes both
    // over.
    auto *inner = new QVBoxLayout;
    inner->addWidget(m_pictureLabel, 0, Qt::AlignHCenter);
    inner->addSpacing(20);
    inner->addWidget(m_codeEdit, 0, Qt::AlignHCenter);

    m_submitButton = new QPushButton(QStringLiteral("提交验证码"), this);
    m_submitButton->setObjectName(QStringLiteral("greenButton"));
    m_submitButton->setFixedSize(200, 40);
    connect(m_submitButton, &QPushButton::clicked, this, &InputCheckCode::onSubmitButtonClick);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_submitButton);
    buttonRow->addStretch();

    // Passing the dialog installs this as its layout, which then places the widgets created above.
    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("m_MainLayout"));
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(m_titleWidget);
    mainLayout->addSpacing(20);
    mainLayout->addLayout(inner);
    mainLayout->addStretch();
    mainLayout->addLayout(buttonRow);
    mainLayout->addStretch();

    // Lets the user type the code without clicking into the field first.
    m_codeEdit->setFocus();
}

InputCheckCode::~InputCheckCode()
{
    qDebug() << "InputCheckCode::~InputCheckCode()";
}

void InputCheckCode::setImage(const QByteArray &bytes)
{
    // A null image becomes a null pixmap, which empties the label, so an earlier picture does not
    // stay beside a newer id.
    m_picture = QPixmap::fromImage(PictureReading::decode(bytes));
    m_pictureLabel->setPixmap(m_picture);
}

void InputCheckCode::showError(const QString &text)
{
    // The dialog is the toast's parent, so a toast still alive goes with it.
    auto *toast = new ToastWidget(this);
    toast->showMessage(text);
}

void InputCheckCode::onSubmitButtonClick()
{
    // Without a parent, or with one of another class, the cast gives null and the click does
    // nothing. The dialog stays open and the text stays in the field; the check's reply decides
    // what follows.
    if (auto *item = qobject_cast<UserInfoListItem *>(parentWidget()))
        item->submitCheckCode(m_codeEdit->text());
}

void InputCheckCode::exitMainWindow()
{
    close();
}

void InputCheckCode::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The order matters: the title strip is painted over whatever the shadow has drawn beneath it.
    paintShadow(painter);
    paintTitleStrip(painter, QColor(232, 86, 29));
}
