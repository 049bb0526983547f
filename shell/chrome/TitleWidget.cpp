/*
 * Lays out a row with an icon spot on the left and picture buttons on the right. The clicks are
 * not connected here: the owner reaches the buttons through the accessors and connects them
 * itself. The widget is the parent of its label, buttons and layout, so they are deleted with it.
 */
#include "TitleWidget.h"

#include "PushButton.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>

TitleWidget::TitleWidget(QWidget *parent)
    : QWidget(parent), m_iconLabel(new QLabel(this)), m_minButton(new PushButton(this)),
      m_closeButton(new PushButton(this)), m_settingButton(new PushButton(this)),
      m_layout(new QHBoxLayout(this))
{
    m_iconLabel->setFixedSize(80, 30);
    m_iconLabel->setScaledContents(true);

    m_settingButton->setPicName(QStringLiteral(":/systembutton/setting"), 1);
    // The tool tips must be set before the loop below, which copies them into the accessible
    // names.
    m_settingButton->setToolTip(QStringLiteral("设置"));
    m_minButton->setPicName(QStringLiteral(":/systembutton/min"), 1);
    m_minButton->setToolTip(QStringLiteral("最小化"));
    m_closeButton->setPicName(QStringLiteral(":/systembutton/close"), 1);
    m_closeButton->setToolTip(QStringLiteral("关闭"));
    // Picture buttons: a screen reader says what the tool tip says.
    for (PushButton *button : {m_settingButton, m_minButton, m_closeButton})
        button->setAccessibleName(button->toolTip());

    m_layout->addWidget(m_iconLabel, 0, Qt::AlignTop);
    // The stretch takes up the free width and pushes the buttons to the right edge.
    m_layout->addStretch();
    m_layout->addWidget(m_settingButton, 0, Qt::AlignVCenter);
    m_layout->addWidget(m_minButton, 0, Qt::AlignTop);
    m_layout->addWidget(m_closeButton, 0, Qt::AlignTop);
    m_layout->setSpacing(5);
    m_layout->setContentsMargins(6, 6, 6, 6);

    // A hidden widget takes no room in the layout, so no gap is left for it.
    m_settingButton->hide();
}

TitleWidget::~TitleWidget()
{
    qDebug() << "TitleWidget::~TitleWidget()";
}

void TitleWidget::setButtonStyle(int style)
{
    // Style 2 loads ":/systembutton/min_2", for example, and each button takes the size of its new
    // picture. The settings button stays at style 1.
    m_buttonStyle = style;
    m_minButton->setPicName(QStringLiteral(":/systembutton/min"), style);
    m_closeButton->setPicName(QStringLiteral(":/systembutton/close"), style);
}

void TitleWidget::showSettingButton(bool show)
{
    if (show)
        m_settingButton->show();
}
