/*
 * Provides the common widget of the purchase and win tabs and the two classes that specialise it.
 * The base connects its controls to a RecordQuery: the button starts a query with the chosen
 * count, and the query's signals empty the table, append rows and show notices. A subclass
 * supplies the query kind, its captions and, through look(), the platform's counts, columns and
 * widths. setType() must run before a query can start, as it gives both the query and the table
 * their platform.
 */
#include "records/RecordListTab.h"

#include "accounts/Platform.h"
#include "accounts/PlatformSession.h"
#include "records/RecordTable.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

// Headers, widths and counts are left to setType(): they come from look(), which is pure virtual
// and must not be called while the base is being constructed.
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
    // The query emits cleared() at the start of each accepted query, before its first row, so
    // results of two queries do not mix in the table.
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
    // Query and table change platform together, since the query orders its cells by the same
    // platform's columns. With an unknown type the query has no source, the count box stays empty
    // and the headers remain as they were.
    m_query->setType(type);
    m_countCombo->clear();
    const std::optional<Platform> platform = platformFromType(type);
    if (!platform)
        return;
    const RecordLook &l = look(platformInfo(*platform));
    // Each pair is a caption and the limit it stands for; the limit travels as item data to
    // onWatchClick().
    for (const auto &count : l.counts)
        m_countCombo->addItem(count.first, count.second);
    QStringList headers;
    for (RecordColumn column : l.columns)
        headers << RecordQuery::header(column);
    RecordTable::setHeaders(m_table, headers);
    // Each pair is a column index and its width in pixels, so the index follows the order of
    // l.columns.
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
    // An empty count box yields 0, which RecordQuery reads as no limit; but the box is empty only
    // without a platform, and then start() refuses.
    m_query->start(m_countCombo->currentData().toInt());
}

void RecordListTab::updateCookie()
{
    m_query->session()->reloadCookies();
}

BuyRecordWidget::BuyRecordWidget(QWidget *parent)
    : RecordListTab(RecordQuery::Kind::Purchases, parent)
{
    setObjectName(QStringLiteral("buyRecordTab"));
    // Only the purchase tab connects header clicks to sorting; the win tab leaves them
    // unconnected.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &BuyRecordWidget::mySort);
}

void BuyRecordWidget::mySort(int column)
{
    RecordTable::sortDescending(m_table, column);
}

// Must stay the look that cellsOf() in the query picks for Kind::Purchases, or cells would land
// under the wrong headers.
const RecordLook &BuyRecordWidget::look(const PlatformInfo &platform) const
{
    return platform.purchases;
}

WinRecordWidget::WinRecordWidget(QWidget *parent) : RecordListTab(RecordQuery::Kind::Wins, parent)
{
    setObjectName(QStringLiteral("winRecordTab"));
}

// The counterpart for Kind::Wins, bound to cellsOf() in the same way.
const RecordLook &WinRecordWidget::look(const PlatformInfo &platform) const
{
    return platform.wins;
}

QString BuyRecordWidget::tabTitle(const DashboardContext &)
{
    return QStringLiteral("购买记录");
}

QString BuyRecordWidget::title(const DashboardContext &context) const
{
    return tabTitle(context);
}

QString WinRecordWidget::tabTitle(const DashboardContext &)
{
    return QStringLiteral("获奖记录");
}

QString WinRecordWidget::title(const DashboardContext &context) const
{
    return tabTitle(context);
}
