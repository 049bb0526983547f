/*
 * Builds a dialog from a header, a message row and a button row, and reports the user's choice
 * through accept() or reject(). The constructor creates and wires the widgets once; setInfo() then
 * fills in the texts and picture and selects the one-button or two-button form. showNotice()
 * packages those steps for a box that is shown without waiting for an answer. The background is
 * painted by hand in paintEvent(), beneath the child widgets.
 */
#include "MsgBox.h"

#include "shell/chrome/PushButton.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

// Every child gets this box as parent, so Qt deletes them with it and the destructor has nothing
// to free.
MsgBox::MsgBox(QWidget *parent)
    : DropShadowWidget(parent), m_titleLabel(new QLabel(this)), m_windowIconLabel(new QLabel(this)),
      m_closeButton(new PushButton(this)), m_messageIconLabel(new QLabel(this)),
      m_messageLabel(new QLabel(this)), m_okButton(new QPushButton(this)),
      m_cancelButton(new QPushButton(this))
{
    resize(280, 160);

    m_windowIconLabel->setPixmap(QPixmap(QStringLiteral(":/icon/mainicon")));
    m_windowIconLabel->setFixedSize(16, 16);
    m_windowIconLabel->setScaledContents(true);
    m_titleLabel->setFixedHeight(30);
    // Boxes show what servers said ("info"): never as markup.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_closeButton->setPicName(QStringLiteral(":/systembutton/close"), 1);
    m_closeButton->setToolTip(QStringLiteral("close"));
    m_closeButton->setAccessibleName(QStringLiteral("关闭"));

    auto *headerLayout = new QHBoxLayout;
    headerLayout->addWidget(m_windowIconLabel, 0, Qt::AlignVCenter);
    headerLayout->addWidget(m_titleLabel, 0, Qt::AlignVCenter);
    headerLayout->addStretch();
    headerLayout->addWidget(m_closeButton, 0, Qt::AlignTop);
    headerLayout->setSpacing(5);
    headerLayout->setContentsMargins(10, 0, 5, 20);

    m_messageIconLabel->setFixedSize(45, 45);
    m_messageIconLabel->setScaledContents(true);
    m_messageLabel->setWordWrap(true);
    auto *messageLayout = new QHBoxLayout;
    messageLayout->addWidget(m_messageIconLabel);
    messageLayout->addWidget(m_messageLabel);
    messageLayout->setSpacing(10);
    messageLayout->setContentsMargins(15, 0, 15, 0);

    for (QPushButton *button : {m_okButton, m_cancelButton}) {
        button->setFixedSize(60, 25);
        // Both buttons carry the same object name, so a lookup by name cannot tell them apart;
        // okButton() and cancelButton() can.
        button->setObjectName(QStringLiteral("loginGreenButton"));
    }
    // The texts are const members with in-class initialisers, so they are already set when the
    // constructor body runs.
    m_okButton->setText(m_okText);
    m_cancelButton->setText(m_cancelText);
    auto *buttonLayout = new QHBoxLayout;
    buttonLayout->addStretch();
    buttonLayout->addWidget(m_okButton);
    buttonLayout->addSpacing(10);
    buttonLayout->addWidget(m_cancelButton);
    buttonLayout->addStretch();
    buttonLayout->setContentsMargins(0, 0, 10, 10);

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->addLayout(headerLayout);
    mainLayout->addLayout(messageLayout);
    mainLayout->addStretch();
    mainLayout->addLayout(buttonLayout);
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(5, 5, 5, 5);

    connect(m_okButton, &QPushButton::clicked, this, &MsgBox::okOperate);
    connect(m_cancelButton, &QPushButton::clicked, this, &MsgBox::cancelOperate);
    // Closing from the header counts as cancelling, so a caller sees the same result for both.
    connect(m_closeButton, &QPushButton::clicked, this, &MsgBox::cancelOperate);
}

MsgBox::~MsgBox()
{
    qDebug() << "MsgBox::~MsgBox()";
}

MsgBox *MsgBox::showNotice(const QString &text, bool modal)
{
    auto *box = new MsgBox;
    // With no parent to own it, the box would otherwise stay in memory after closing. The returned
    // pointer is invalid once that deletion happens, so a caller keeping it needs something like a
    // QPointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Hiding OK leaves the cancel button as the lone "确定", so dismissing a notice gives the
    // rejected result.
    box->setInfo(QStringLiteral("系统提示"), text,
                 QPixmap(QStringLiteral(":/systembutton/attention")), true);
    // Modality has to be set before show(), as changing it on a visible window has no effect until
    // it is hidden and shown again.
    box->setModal(modal);
    box->show();
    return box;
}

void MsgBox::setInfo(const QString &title, const QString &text, const QPixmap &picture,
                     bool okHidden)
{
    m_titleLabel->setText(title);
    m_messageLabel->setText(text);
    m_messageIconLabel->setPixmap(picture);
    // Visibility and the other button's text are both set on each call, so a box reused with
    // okHidden false gets its two-button form back.
    m_okButton->setHidden(okHidden);
    // With one button left it must read "确定", though it still rejects.
    m_cancelButton->setText(okHidden ? m_okText : m_cancelText);
}

void MsgBox::okOperate()
{
    accept();
}

void MsgBox::cancelOperate()
{
    reject();
}

void MsgBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The shadow goes first because later drawing covers earlier drawing; the header band must lie
    // on top of it.
    paintShadow(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(227, 227, 229));
    // The band is inset 6 pixels on both sides: at the initial width of 280 it is 268 wide. Its
    // height of 30 equals the title label's fixed height, so the two need changing together.
    painter.drawRect(6, 6, width() - 12, 30);
}
