/*
 * Edits an AutoBuyer's rules and limits in a fixed-size dialog. The buyer's values are copied into
 * the widgets when it is set and copied back only on confirmation, so until then the buyer goes on
 * with what it had. The confirm and close buttons both emit dismissed() before closing, which lets
 * the trend window enable its button again. The buyer is held through a QPointer, so the dialog
 * may outlive it.
 */
#include "trend/AutoBetWindow.h"

#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "shell/core/ChinaTime.h"
#include "trend/AutoBuyer.h"
#include "trend/BetWidget.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Shared upper bound of the quantity, period and yuan boxes; without a range of its own a QSpinBox
// stops at 99.
const int kRuleMaximum = 1000000;

QSpinBox *ruleSpin(QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    spin->setFixedSize(80, 25);
    spin->setRange(0, kRuleMaximum);
    return spin;
}

// A yuan amount where 0 means no limit; named by its caption for screen readers.
QSpinBox *limitSpin(QLabel *caption, QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    spin->setRange(0, kRuleMaximum);
    // Shown in place of the number at the minimum, here 0; value() still returns 0.
    spin->setSpecialValueText(QStringLiteral("不限"));
    spin->setMinimumSize(80, 25);
    // The text is copied now, so the caption must have its text before this call.
    spin->setAccessibleName(caption->text());
    caption->setBuddy(spin);
    return spin;
}

// There is no validator, so any text can be typed; readRule() decides what it is worth.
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
    // A new row offers one period, while a default AutoBetRule has 0; showRule() overwrites it.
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

// One title labels the check box and prefixes the names of the four fields: "卡位2" gives "卡位2 起始位置"
// for the lower bound.
void AutoBetItem::setTitle(const QString &text)
{
    m_enabled->setText(text);
    // The fields show bare numbers: a screen reader names them after their rule.
    m_low->setAccessibleName(QStringLiteral("%1 起始位置").arg(text));
    m_high->setAccessibleName(QStringLiteral("%1 结束位置").arg(text));
    m_quantity->setAccessibleName(QStringLiteral("%1 购买数量").arg(text));
    m_periods->setAccessibleName(QStringLiteral("%1 购买期数").arg(text));
}

// The fired flag has no widget. The two spin boxes clamp to 0..1000000, so a value outside that
// would come back changed from readRule().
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
    // For example "120" gives 120, while "12a" and an empty field give 0. The bounds are not
    // compared: 50 to 20 is stored as typed and then matches no count in firesAt().
    rule.low = m_low->text().trimmed().toInt();
    rule.high = m_high->text().trimmed().toInt();
    rule.quantity = m_quantity->value();
    // Replaces the count of periods left, so the rule counts down anew from the number shown.
    rule.periodsLeft = m_periods->value();
}

AutoBetWindow::AutoBetWindow(QWidget *parent)
    : DropShadowWidget(parent), m_titleWidget(new TitleWidget(this)),
      m_okButton(new QPushButton(QStringLiteral("确定"), this))
{
    m_titleWidget->setButtonStyle(2);
    connect(m_titleWidget->minButton(), &QPushButton::clicked, this, &QWidget::showMinimized);
    // Closing goes through exitMainWindow() rather than straight to close(), because dismissed()
    // has to be emitted first.
    connect(m_titleWidget->closeButton(), &PushButton::clicked, this,
            &AutoBetWindow::exitMainWindow);

    auto *rows = new QVBoxLayout;
    rows->setContentsMargins(10, 10, 10, 10);
    // Row i edits rule i and is titled i + 1. setAutoBuyer() and onBet() index the rules by the
    // number of rows, so there must not be more rows than AutoBetRules has entries.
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
    m_dailyCapSpin = limitSpin(capCaption, this);
    instantRow->addWidget(capCaption);
    instantRow->addWidget(m_dailyCapSpin);
    // Rules stop once what was spent since the chosen China day, less what was won, would
    // pass the stop-loss; 0: none.
    auto *stopLossRow = new QHBoxLayout;
    stopLossRow->setContentsMargins(10, 0, 10, 8);
    stopLossRow->addStretch();
    auto *stopLossCaption = new QLabel(QStringLiteral("止损(元)"), this);
    m_stopLossSpin = limitSpin(stopLossCaption, this);
    auto *sinceCaption = new QLabel(QStringLiteral("计算起始日"), this);
    // Today is only the starting value; setAutoBuyer() puts in the day the buyer's limits hold, if
    // they have one.
    m_stopLossSinceEdit = new QDateEdit(ChinaTime::today(), this);
    m_stopLossSinceEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_stopLossSinceEdit->setCalendarPopup(true);
    m_stopLossSinceEdit->setMinimumSize(125, 25);
    m_stopLossSinceEdit->setAccessibleName(QStringLiteral("止损计算起始日"));
    sinceCaption->setBuddy(m_stopLossSinceEdit);
    stopLossRow->addWidget(stopLossCaption);
    stopLossRow->addWidget(m_stopLossSpin);
    stopLossRow->addSpacing(10);
    stopLossRow->addWidget(sinceCaption);
    stopLossRow->addWidget(m_stopLossSinceEdit);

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
    // The row layouts were created without a parent; addLayout() makes this layout their owner.
    mainLayout->addLayout(rows);
    mainLayout->addLayout(instantRow);
    mainLayout->addLayout(stopLossRow);
    mainLayout->addLayout(buttonRow);
    mainLayout->addStretch();
    // Margins and spacing have to be set before the window's size is fixed below, because
    // minimumSize() counts them in.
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

// With null the widgets keep what they show, and onBet() then has nothing to write to and just
// closes.
void AutoBetWindow::setAutoBuyer(AutoBuyer *buyer)
{
    m_autoBuyer = buyer;
    if (!m_autoBuyer)
        return;
    const AutoBetRules &rules = m_autoBuyer->rules();
    for (int i = 0; i < m_items.size(); ++i)
        m_items.at(i)->showRule(rules[size_t(i)]);
    m_instantCheck->setChecked(m_autoBuyer->reactsOnReply());
    const SpendingLimits &limits = m_autoBuyer->limits();
    m_dailyCapSpin->setValue(limits.dailyCapYuan);
    m_stopLossSpin->setValue(limits.stopLossYuan);
    // Limits without a valid start day show today, and confirming then stores that day with them.
    m_stopLossSinceEdit->setDate(limits.stopLossSince.isValid() ? limits.stopLossSince
                                                                : ChinaTime::today());
}

void AutoBetWindow::setBetWidget(BetWidget *betWidget)
{
    if (!betWidget) {
        setAutoBuyer(nullptr);
        return;
    }
    // The unique connection keeps a repeated call with the same widget from running its slot twice
    // per dismissal.
    connect(this, &AutoBetWindow::dismissed, betWidget, &BetWidget::enableAutoBetButton,
            Qt::UniqueConnection);
    setAutoBuyer(betWidget->autoBuyer());
}

void AutoBetWindow::onBet()
{
    // The rules of a buyer gone meanwhile (its window closed) have no one to go to.
    if (m_autoBuyer) {
        AutoBetRules &rules = m_autoBuyer->rules();
        // The rows are written straight into the buyer's own rules, so its next evaluation uses
        // them. A rule that has already fired in this period still waits for rearm(), as
        // readRule() leaves that flag alone.
        for (int i = 0; i < m_items.size(); ++i)
            m_items.at(i)->readRule(rules[size_t(i)]);
        // This call changes the running buyer; the static one after it writes the choice to
        // config.ini.
        m_autoBuyer->setReactOnReply(m_instantCheck->isChecked());
        AutoBuyer::storeReactOnReply(m_instantCheck->isChecked());
        // Starts from a copy of the current limits so that whatever the dialog does not edit is
        // kept.
        SpendingLimits limits = m_autoBuyer->limits();
        limits.dailyCapYuan = m_dailyCapSpin->value();
        limits.stopLossYuan = m_stopLossSpin->value();
        limits.stopLossSince = m_stopLossSinceEdit->date();
        m_autoBuyer->setLimits(limits);
        // Must follow setLimits(), because it saves the limits the buyer holds.
        m_autoBuyer->storeLimits();
    }
    // Emitted even when the buyer is gone, so that whoever waits for the dialog still hears of its
    // end.
    emit dismissed();
    close();
}

// Copies nothing back, which is what discards the edits.
void AutoBetWindow::exitMainWindow()
{
    emit dismissed();
    close();
}

void AutoBetWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintShadow(painter);
    // Painted after the shadow so that the strip lies on top wherever the two overlap.
    paintTitleStrip(painter, QColor(232, 86, 29));
}
