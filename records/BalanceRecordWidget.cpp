#include "records/BalanceRecordWidget.h"

#include "accounts/Platform.h"
#include "accounts/PlatformSession.h"
#include "records/ProfitRun.h"
#include "records/RecordTable.h"
#include "records/SetGoodsValue.h"
#include "shell/messages/ToastWidget.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Used both when the button is made and when endRun() restores it, so the two texts cannot drift
// apart.
const QString kStartText = QStringLiteral("开始统计");
const QString kRunningText = QStringLiteral("统计中...");
// Marks the "总计" row in its column-1 item, which travels with the row when sorting.
const int kTotalRole = Qt::UserRole + 1;

} // namespace

BalanceRecordWidget::BalanceRecordWidget(QWidget *parent, ProfitRun *run)
    : QWidget(parent), m_run(run ? run : new ProfitRun(this))
{
    setObjectName(QStringLiteral("balanceRecordTab"));
    m_hintLabel = new QLabel(
        QStringLiteral(
            "   系统提示：默认情况下商品售出价格为0，请双击列表中商品名称设置该商品的售出价格！"),
        this);
    m_hintLabel->setStyleSheet(QStringLiteral("color:red;"));
    m_rangeCombo = new QComboBox(this);
    m_rangeCombo->setFixedSize(120, 30);
    m_startButton = new QPushButton(kStartText, this);
    m_startButton->setFixedSize(120, 30);
    // A long run can be given up: the button shows while one runs.
    m_stopButton = new QPushButton(QStringLiteral("停止统计"), this);
    m_stopButton->setFixedSize(120, 30);
    m_stopButton->hide();
    m_table = RecordTable::create(this);
    m_noticePanel = new ToastWidget(this);
    m_noticePanel->setGeometry(379, 250, 200, 160);
    m_noticePanel->hide();

    QHBoxLayout *top = RecordTable::topRow();
    top->addWidget(new QLabel(QStringLiteral("查询时间："), this));
    top->addSpacing(15);
    top->addWidget(m_rangeCombo);
    top->addWidget(m_startButton);
    top->addWidget(m_stopButton);
    RecordTable::layOut(this, top, {m_hintLabel, m_table});

    connect(m_startButton, &QPushButton::clicked, this, &BalanceRecordWidget::onWatchClick);
    connect(m_stopButton, &QPushButton::clicked, m_run, &ProfitRun::stop);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &BalanceRecordWidget::onCellDbClick);
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &BalanceRecordWidget::mySort);
    connect(m_run, &ProfitRun::notice, this,
            [this](const QString &text) { RecordTable::toast(this, text); });
    connect(m_run, &ProfitRun::started, this, [this]() {
        m_noticePanel->setPanelText(QStringLiteral("数据加载中..."));
        m_noticePanel->show();
        m_noticePanel->raise();
        m_startButton->setEnabled(false);
        m_startButton->setText(kRunningText);
        m_stopButton->show();
        m_table->setRowCount(0);
    });
    connect(m_run, &ProfitRun::progress, this, [this](int pages, qint64 records) {
        m_noticePanel->setPanelText(
            QStringLiteral("数据分析中...\n已读取%1页，%2条记录").arg(pages).arg(records));
    });
    connect(m_run, &ProfitRun::finished, this, &BalanceRecordWidget::showTable);
    connect(m_run, &ProfitRun::failed, this, [this](const QString &message) {
        endRun();
        RecordTable::toast(this, message);
    });
}

BalanceRecordWidget::~BalanceRecordWidget()
{
    qDebug() << "BalanceRecordWidget::~BalanceRecordWidget()";
}

QString BalanceRecordWidget::tabTitle(const DashboardContext &)
{
    return QStringLiteral("盈亏分析");
}

QString BalanceRecordWidget::title(const DashboardContext &context) const
{
    return tabTitle(context);
}

void BalanceRecordWidget::setup(const DashboardContext &context)
{
    m_run->setup(context);
    showPlatform(context.platform);
}

void BalanceRecordWidget::setType(int type)
{
    m_run->setType(type);
    showPlatform(type);
}

void BalanceRecordWidget::showPlatform(int type)
{
    m_rangeCombo->clear();
    const std::optional<Platform> platform = platformFromType(type);
    if (platform) {
        for (const auto &range : platformInfo(*platform).profitRanges)
            m_rangeCombo->addItem(range.first, range.second);
    }
    RecordTable::setHeaders(m_table, {QStringLiteral("商品编号"), QStringLiteral("商品名称"),
                                      QStringLiteral("购买次数"), QStringLiteral("合计花费"),
                                      QStringLiteral("获奖次数"), QStringLiteral("出售价格"),
                                      QStringLiteral("盈亏共计")});
    if (platform)
        m_table->setColumnWidth(1, platformInfo(*platform).profitNameWidth);
}

void BalanceRecordWidget::setCookieSource(const CookieSource &source)
{
    m_run->setCookieSource(source);
}

void BalanceRecordWidget::setUserID(int uid)
{
    m_run->setUserID(uid);
}

void BalanceRecordWidget::setToken(const QString &token)
{
    m_run->setToken(token);
}

void BalanceRecordWidget::setUserName(const QString &name)
{
    m_run->setUserName(name);
}

void BalanceRecordWidget::requestSalePrices()
{
    m_run->requestSalePrices();
}

// The range is read at the moment the prices arrive, so it is the one now selected, which may
// differ from the one the shown rows were made with.
void BalanceRecordWidget::applyPriceTable(const QJsonObject &table)
{
    m_run->applyPriceTable(table, m_rangeCombo->currentData().toInt());
}

void BalanceRecordWidget::onWatchClick()
{
    // With an empty range box currentData() is invalid and toInt() yields 0, so the run is then
    // started with 0.
    m_run->start(m_rangeCombo->currentData().toInt());
}

void BalanceRecordWidget::updateCookie()
{
    m_run->session()->reloadCookies();
}

// Each header click sorts in descending order; a second click on the same column does not reverse
// it.
void BalanceRecordWidget::mySort(int column)
{
    RecordTable::sortDescending(m_table, column);
}

// Shared by the finished and failed paths. Anything the started handler switches on must be undone
// here, or the tab would stay in its running state.
void BalanceRecordWidget::endRun()
{
    m_noticePanel->hide();
    m_startButton->setEnabled(true);
    m_startButton->setText(kStartText);
    m_stopButton->hide();
}

void BalanceRecordWidget::showTable(const QVector<ProfitRow> &rows)
{
    // The table is rebuilt from scratch, so a further finished signal replaces the rows instead of
    // adding to them.
    m_table->setRowCount(0);
    for (const ProfitRow &row : rows) {
        RecordTable::appendRow(m_table, row.cells);
        // Relies on appendRow() having put the row last with an item in column 1; the pointer is
        // used without a null check.
        QTableWidgetItem *name = m_table->item(m_table->rowCount() - 1, 1);
        name->setData(kTotalRole, row.total);
    }
    endRun();
}

void BalanceRecordWidget::onCellDbClick(int row, int)
{
    const QTableWidgetItem *name = m_table->item(row, 1);
    const QTableWidgetItem *id = m_table->item(row, 0);
    // item() returns null for a cell that was never filled. The total row is not a product, so it
    // opens no dialog; the mark on its item is tested, not its position, because sorting moves
    // rows.
    if (!name || !id || name->data(kTotalRole).toBool())
        return;
    // Closing hides a dialog (its toast may still show); the next one replaces it.
    if (m_priceDialog)
        m_priceDialog->deleteLater();
    m_priceDialog = new SetGoodsValue(this);
    m_priceDialog->setModal(true);
    m_priceDialog->setToken(m_run->token());
    m_priceDialog->setGoodsName(name->text());
    m_priceDialog->setType(m_run->type());
    // The product number is read back from the cell text, so column 0 must hold a plain integer;
    // other text would become 0.
    m_priceDialog->setGoodsId(id->text().toInt());
    m_priceDialog->setPriceTable(m_run->salePrices());
    // Saved prices go through applyPriceTable() to the run, so the dialog never touches the table
    // itself.
    connect(m_priceDialog, &SetGoodsValue::priceTableChanged, this,
            &BalanceRecordWidget::applyPriceTable);
    // show() returns at once, unlike exec(), so the dialog must outlive this function; the member
    // keeps it reachable for the next double-click.
    m_priceDialog->show();
}
