#include "trend/AutoBetWindow.h"

#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "trend/AutoBuyer.h"
#include "trend/BetWidget.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const int kRuleMaximum = 1000000;

QSpinBox *ruleSpin(QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    spin->setFixedSize(80, 25);
    spin->setRange(0, kRuleMaximum);
    return spin;
}

QLineEdit *rangeEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setFixedSize(80, 25);
    return edit;
}

} // namespace

AutoBetItem::AutoBetItem(QWidget *parent)
    : QWidget(parent), m_enabled(new QCheckBox(this)), m_low(rangeEdit(this)),
      m_high(rangeEdit(this)), m_quantity(ruleSpin(this)), m_periods(ruleSpin(this))
{
    m_periods->setValue(1);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(5);
    layout->addWidget(m_enabled);
    layout->addWidget(m_low);
    layout->addWidget(new QLabel(QStringLiteral("-"), this));
    layout->addWidget(m_high);
    layout->addSpacing(10);
    layout->addWidget(new QLabel(QStringLiteral("购买数量"), this));
    layout->addWidget(m_quantity);
    layout->addWidget(new QLabel(QStringLiteral("购买期数"), this));
    layout->addWidget(m_periods);
}

AutoBetItem::~AutoBetItem()
{
    qDebug() << "AutoBetItem::~AutoBetItem()";
}

void AutoBetItem::setTitle(const QString &text)
{
    m_enabled->setText(text);
    // The fields show bare numbers: a screen reader names them after their rule.
    m_low->setAccessibleName(QStringLiteral("%1 起始位置").arg(text));
    m_high->setAccessibleName(QStringLiteral("%1 结束位置").arg(text));
    m_quantity->setAccessibleName(QStringLiteral("%1 购买数量").arg(text));
    m_periods->setAccessibleName(QStringLiteral("%1 购买期数").arg(text));
}

void AutoBetItem::showRule(const AutoBetRule &rule)
{
    m_enabled->setChecked(rule.enabled);
    m_low->setText(QString::number(rule.low));
    m_high->setText(QString::number(rule.high));
    m_quantity->setValue(rule.quantity);
    m_periods->setValue(rule.periodsLeft);
}

void AutoBetItem::readRule(AutoBetRule &rule) const
{
    // Text that is not a number counts as 0.
    rule.enabled = m_enabled->isChecked();
    rule.low = m_low->text().trimmed().toInt();
    rule.high = m_high->text().trimmed().toInt();
    rule.quantity = m_quantity->value();
    rule.periodsLeft = m_periods->value();
}

AutoBetWindow::AutoBetWindow(QWidget *parent)
    : DropShadowWidget(parent), m_titleWidget(new TitleWidget(this)),
      m_okButton(new QPushButton(QStringLiteral("确定"), this))
{
    m_titleWidget->setButtonStyle(2);
    connect(m_titleWidget->minButton(), &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(m_titleWidget->closeButton(), &PushButton::clicked, this,
            &AutoBetWindow::exitMainWindow);

    auto *rows = new QVBoxLayout;
    rows->setContentsMargins(10, 10, 10, 10);
    for (int i = 0; i < 5; ++i) {
        auto *item = new AutoBetItem(this);
        item->setTitle(QStringLiteral("卡位%1").arg(i + 1));
        rows->addWidget(item);
        m_items << item;
    }

    // Off by default: rules then wait for the tick after the reply, as they always have.
    m_instantCheck = new QCheckBox(QStringLiteral("即时卡位"), this);
    m_instantCheck->setToolTip(QStringLiteral("收到最新售出数后立即判断规则，不等下一次刷新"));
    auto *instantRow = new QHBoxLayout;
    instantRow->setContentsMargins(10, 0, 10, 8);
    instantRow->addWidget(m_instantCheck);
    instantRow->addStretch();
    // What rules may spend on one China day; 0: no cap.
    auto *capCaption = new QLabel(QStringLiteral("每日自动购买限额(元)"), this);
    m_dailyCapSpin = new QSpinBox(this);
    m_dailyCapSpin->setRange(0, kRuleMaximum);
    m_dailyCapSpin->setSpecialValueText(QStringLiteral("不限"));
    m_dailyCapSpin->setMinimumSize(80, 25);
    m_dailyCapSpin->setAccessibleName(capCaption->text());
    capCaption->setBuddy(m_dailyCapSpin);
    instantRow->addWidget(capCaption);
    instantRow->addWidget(m_dailyCapSpin);

    m_okButton->setFixedSize(90, 25);
    m_okButton->setObjectName(QStringLiteral("greenButton"));
    connect(m_okButton, &QPushButton::clicked, this, &AutoBetWindow::onBet);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_okButton);
    buttonRow->addStretch();

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("m_MainLayout"));
    mainLayout->addWidget(m_titleWidget);
    mainLayout->addLayout(rows);
    mainLayout->addLayout(instantRow);
    mainLayout->addLayout(buttonRow);
    mainLayout->addStretch();
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    // Wider than 560 only where a font needs it for the rows' captions.
    setFixedSize(qMax(560, mainLayout->minimumSize().width()),
                 qMax(320, mainLayout->minimumSize().height() + 10));
}

AutoBetWindow::~AutoBetWindow()
{
    qDebug() << "AutoBetWindow::~AutoBetWindow()";
}

void AutoBetWindow::setAutoBuyer(AutoBuyer *buyer)
{
    m_autoBuyer = buyer;
    if (!m_autoBuyer)
        return;
    const AutoBetRules &rules = m_autoBuyer->rules();
    for (int i = 0; i < m_items.size(); ++i)
        m_items.at(i)->showRule(rules[size_t(i)]);
    m_instantCheck->setChecked(m_autoBuyer->reactsOnReply());
    m_dailyCapSpin->setValue(m_autoBuyer->limits().dailyCapYuan);
}

void AutoBetWindow::setBetWidget(BetWidget *betWidget)
{
    if (!betWidget) {
        setAutoBuyer(nullptr);
        return;
    }
    connect(this, &AutoBetWindow::dismissed, betWidget, &BetWidget::enableAutoBetButton,
            Qt::UniqueConnection);
    setAutoBuyer(betWidget->autoBuyer());
}

void AutoBetWindow::onBet()
{
    // The rules of a buyer gone meanwhile (its window closed) have no one to go to.
    if (m_autoBuyer) {
        AutoBetRules &rules = m_autoBuyer->rules();
        for (int i = 0; i < m_items.size(); ++i)
            m_items.at(i)->readRule(rules[size_t(i)]);
        m_autoBuyer->setReactOnReply(m_instantCheck->isChecked());
        AutoBuyer::storeReactOnReply(m_instantCheck->isChecked());
        SpendingLimits limits = m_autoBuyer->limits();
        limits.dailyCapYuan = m_dailyCapSpin->value();
        m_autoBuyer->setLimits(limits);
        m_autoBuyer->storeLimits();
    }
    emit dismissed();
    close();
}

void AutoBetWindow::exitMainWindow()
{
    emit dismissed();
    close();
}

void AutoBetWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintShadow(painter);
    paintTitleStrip(painter, QColor(232, 86, 29));
}
