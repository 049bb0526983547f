#include "records/RecordListTab.h"

#include "accounts/PlatformType.h"
#include "records/RecordSession.h"
#include "records/RecordTable.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

RecordListTab::RecordListTab(RecordQuery::Kind kind, QWidget *parent) : QWidget(parent)
{
    m_query = new RecordQuery(kind, this);
    m_countCombo = new QComboBox(this);
    m_countCombo->setFixedSize(120, 25);
    m_watchButton = new QPushButton(QStringLiteral("查询"), this);
    m_watchButton->setFixedSize(80, 25);
    m_table = RecordTable::create(this);

    QHBoxLayout *top = RecordTable::topRow();
    top->addWidget(new QLabel(QStringLiteral("数量："), this));
    top->addSpacing(15);
    top->addWidget(m_countCombo);
    top->addWidget(m_watchButton);
    RecordTable::layOut(this, top, {m_table});

    connect(m_watchButton, &QPushButton::clicked, this, &RecordListTab::onWatchClick);
    connect(m_query, &RecordQuery::cleared, this, [this]() { m_table->setRowCount(0); });
    connect(m_query, &RecordQuery::rowAdded, this,
            [this](const QStringList &cells) { RecordTable::appendRow(m_table, cells); });
    connect(m_query, &RecordQuery::notice, this,
            [this](const QString &text) { RecordTable::toast(this, text); });
}

RecordListTab::~RecordListTab()
{
    qDebug().noquote() << "RecordListTab::~RecordListTab()" << objectName();
}

void RecordListTab::setup(const DashboardContext &context)
{
    setType(context.platform);
    setCookieSource(context.cookies);
    setUserID(context.userId);
}

void RecordListTab::setType(int type)
{
    m_query->setType(type);
    const Look l = look(type);
    m_countCombo->clear();
    for (const auto &count : l.counts)
        m_countCombo->addItem(count.first, count.second);
    if (!l.headers.isEmpty())
        RecordTable::setHeaders(m_table, l.headers);
    for (const auto &width : l.widths)
        m_table->setColumnWidth(width.first, width.second);
}

void RecordListTab::setCookieSource(const CookieSource &source)
{
    m_query->setCookieSource(source);
}

void RecordListTab::setUserID(int uid)
{
    m_query->setUserID(uid);
}

void RecordListTab::onWatchClick()
{
    m_query->start(m_countCombo->currentData().toInt());
}

void RecordListTab::updateCookie()
{
    m_query->session()->updateCookie();
}

BuyRecordWidget::BuyRecordWidget(QWidget *parent)
    : RecordListTab(RecordQuery::Kind::Purchases, parent)
{
    setObjectName(QStringLiteral("buyRecordTab"));
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &BuyRecordWidget::mySort);
}

void BuyRecordWidget::mySort(int column)
{
    RecordTable::sortDescending(m_table, column);
}

RecordListTab::Look BuyRecordWidget::look(int type) const
{
    if (type == PlatformType::Netease)
        return {{{QStringLiteral("最近10条"), 10},
                 {QStringLiteral("最近20条"), 20},
                 {QStringLiteral("最近30条"), 30}},
                {QStringLiteral("商品编号"), QStringLiteral("期号"), QStringLiteral("商品名称"),
                 QStringLiteral("购买人次"), QStringLiteral("开奖号码"),
                 QStringLiteral("揭晓时间")},
                {{2, 330}}};
    if (type == PlatformType::Yyg)
        return {{{QStringLiteral("最近5条"), 5},
                 {QStringLiteral("最近10条"), 10},
                 {QStringLiteral("最近20条"), 20}},
                {QStringLiteral("商品编号"), QStringLiteral("期号"), QStringLiteral("商品名称"),
                 QStringLiteral("购买人次"), QStringLiteral("中奖人"), QStringLiteral("价值"),
                 QStringLiteral("揭晓时间")},
                {{4, 180}, {2, 250}, {6, 150}}};
    return {};
}

WinRecordWidget::WinRecordWidget(QWidget *parent) : RecordListTab(RecordQuery::Kind::Wins, parent)
{
    setObjectName(QStringLiteral("winRecordTab"));
}

RecordListTab::Look WinRecordWidget::look(int type) const
{
    if (type == PlatformType::Netease)
        return {{{QStringLiteral("最近10条"), 10},
                 {QStringLiteral("最近20条"), 20},
                 {QStringLiteral("最近30条"), 30}},
                {QStringLiteral("商品编号"), QStringLiteral("期号"), QStringLiteral("商品名称"),
                 QStringLiteral("购买人次"), QStringLiteral("开奖号码"),
                 QStringLiteral("揭晓时间")},
                {{2, 250}}};
    if (type == PlatformType::Yyg)
        return {{{QStringLiteral("最近5条"), 5},
                 {QStringLiteral("最近10条"), 10},
                 {QStringLiteral("最近20条"), 20},
                 {QStringLiteral("全部"), 0}},
                {QStringLiteral("商品编号"), QStringLiteral("期号"), QStringLiteral("商品名称"),
                 QStringLiteral("购买人次"), QStringLiteral("价值"), QStringLiteral("揭晓时间")},
                {{2, 250}, {4, 180}}};
    return {};
}

QString BuyRecordWidget::title(const DashboardContext &) const
{
    return QStringLiteral("购买记录");
}

QString WinRecordWidget::title(const DashboardContext &) const
{
    return QStringLiteral("获奖记录");
}
