/*
 * Builds the settings dialog, fills its boxes from SettingsChoices::load and writes them back in
 * exitMainWindow. Nothing is stored while the user clicks: the boxes themselves hold the state
 * until the title bar's close button leads to exitMainWindow.
 */
#include "SettingWidget.h"

#include "desk/settings/SettingsChoices.h"
#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"

#include <QCheckBox>
#include <QDebug>
#include <QFormLayout>
#include <QPainter>
#include <QVBoxLayout>

SettingWidget::SettingWidget(QWidget *parent)
    : DropShadowWidget(parent), m_titleWidget(new TitleWidget(this)),
      m_autoLoginBox(new QCheckBox(QStringLiteral("自动登录"), this)),
      m_topAlwaysBox(new QCheckBox(QStringLiteral("走势图窗口总在最前"), this)),
      m_audioOnBox(new QCheckBox(QStringLiteral("启用中奖提示音效"), this))
{
    setFixedSize(335, 200);
    m_titleWidget->setButtonStyle(2);
    connect(m_titleWidget->closeButton(), &PushButton::clicked, this,
            &SettingWidget::exitMainWindow);

    auto *formLayout = new QFormLayout;
    formLayout->setObjectName(QStringLiteral("m_FormLayout"));
    for (QCheckBox *box : {m_autoLoginBox, m_topAlwaysBox, m_audioOnBox}) {
        box->setMinimumHeight(25); // taller where the font needs it
        formLayout->addRow(QString(), box);
    }
    formLayout->setVerticalSpacing(15);
    formLayout->setHorizontalSpacing(10);
    formLayout->setContentsMargins(40, 20, 40, 10);

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("m_MainLayout"));
    mainLayout->addWidget(m_titleWidget);
    mainLayout->addLayout(formLayout);
    mainLayout->addSpacing(12);
    mainLayout->addStretch();
    // The outer margins are zero so that the title bar reaches the edges; the form keeps margins
    // of its own.
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    const SettingsChoices choices = SettingsChoices::load();
    m_autoLoginBox->setChecked(choices.autoLogin);
    m_topAlwaysBox->setChecked(choices.topAlways);
    m_audioOnBox->setChecked(choices.audioOn);
}

SettingWidget::~SettingWidget()
{
    qDebug() << "SettingWidget::~SettingWidget()";
}

void SettingWidget::exitMainWindow()
{
    // All three defaults are overwritten below, so the stored values come from the boxes alone.
    SettingsChoices choices;
    choices.autoLogin = m_autoLoginBox->isChecked();
    choices.topAlways = m_topAlwaysBox->isChecked();
    choices.audioOn = m_audioOnBox->isChecked();
    choices.save();
    close();
    // The click comes from a button inside this dialog, so the deletion waits for the event loop.
    // The dialog therefore has to be created with new.
    deleteLater();
}

void SettingWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The strip is painted after the shadow and so lies over it.
    paintShadow(painter);
    paintTitleStrip(painter, QColor(232, 86, 29));
}
