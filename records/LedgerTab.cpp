/*
 * Shows the recorded orders of one account as a table, a totals line and a latency chart, and
 * exports them as CSV. Filter changes, a new account or store, and commits to the store all lead
 * to refresh(), which reads through a LedgerView opened on the store's path. While the tab is
 * hidden, refresh() only marks it stale, and showEvent makes up for it. Table, chart and totals
 * are read with the same filter. The model's query runs on the view's connection, so the model has
 * to be cleared before the view is dropped.
 */
#include "records/LedgerTab.h"

#include "shell/core/ChinaTime.h"
#include "trend/LedgerStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>

using namespace QtCharts;

namespace {

// A burst of commits (a rule firing on several windows) reads the ledger once.
const int kRefreshDelayMs = 300;

} // namespace

LedgerTab::LedgerTab(QWidget *parent) : QWidget(parent)
{
    auto *top = new QHBoxLayout;
    top->setContentsMargins(18, 6, 10, 6);
    top->setSpacing(15);
    m_dayCheck = new QCheckBox(QStringLiteral("按日期"), this);
    m_dayCheck->setChecked(true);
    top->addWidget(m_dayCheck);
    m_dayEdit = new QDateEdit(ChinaTime::today(), this);
    m_dayEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_dayEdit->setCalendarPopup(true);
    m_dayEdit->setFixedSize(120, 25);
    m_dayEdit->setAccessibleName(QStringLiteral("日期"));
    top->addWidget(m_dayEdit);
    auto *outcomeCaption = new QLabel(QStringLiteral("结果："), this);
    top->addWidget(outcomeCaption);
    m_outcomeCombo = new QComboBox(this);
    outcomeCaption->setBuddy(m_outcomeCombo);
    // Each entry carries its LedgerFilter::Outcome as a number, which filter() casts back; the
    // order of the entries therefore does not matter, but each needs its data.
    m_outcomeCombo->addItem(QStringLiteral("全部"), int(LedgerFilter::Outcome::All));
    m_outcomeCombo->addItem(QStringLiteral("成功"), int(LedgerFilter::Outcome::Succeeded));
    m_outcomeCombo->addItem(QStringLiteral("被拒绝"), int(LedgerFilter::Outcome::Refused));
    m_outcomeCombo->addItem(QStringLiteral("网络失败"),
                            int(LedgerFilter::Outcome::TransportFailed));
    m_outcomeCombo->addItem(QStringLiteral("结果未知"), int(LedgerFilter::Outcome::Unknown));
    m_outcomeCombo->addItem(QStringLiteral("未触发"), int(LedgerFilter::Outcome::Held));
    m_outcomeCombo->setFixedSize(100, 25);
    top->addWidget(m_outcomeCombo);
    top->addStretch();
    m_exportButton = new QPushButton(QStringLiteral("导出CSV"), this);
    m_exportButton->setFixedSize(80, 25);
    top->addWidget(m_exportButton);

    m_totalsLabel = new QLabel(this);
    m_totalsLabel->setTextFormat(Qt::PlainText);
    m_totalsLabel->setContentsMargins(18, 0, 10, 0);

    m_model = new QSqlQueryModel(this);
    m_table = new QTableView(this);
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    // Row heights stay fixed: measuring every row would read them all.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setStyleSheet(QStringLiteral("border: 1px solid lightgray;"));
    m_table->horizontalHeader()->setStretchLastSection(true);
    // With precision 0, resizeColumnsToContents() measures just the visible rows; Qt's default
    // would look at up to 1000.
    m_table->horizontalHeader()->setResizeContentsPrecision(0);

    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(10);
    m_layout->addLayout(top);
    m_layout->addWidget(m_totalsLabel);
    m_layout->addWidget(m_table, 1);

    m_refreshSoon.setSingleShot(true);
    m_refreshSoon.setInterval(kRefreshDelayMs);
    connect(&m_refreshSoon, &QTimer::timeout, this, &LedgerTab::refresh);
    // The filter signals are connected after the widgets have their first values, so filling the
    // combo box and ticking the check box above trigger no refresh.
    connect(m_dayCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_dayEdit->setEnabled(on);
        refresh();
    });
    connect(m_dayEdit, &QDateEdit::dateChanged, this, &LedgerTab::refresh);
    connect(m_outcomeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &LedgerTab::refresh);
    connect(m_exportButton, &QPushButton::clicked, this, &LedgerTab::exportCsv);
}

// The body runs before the members are destroyed, whereas the model is a child object that goes
// only later, with the QWidget base. Without the clear() its query would outlive m_view.
LedgerTab::~LedgerTab()
{
    // The model's query goes before the connection it runs on.
    m_model->clear();
}

// Runs once, at the first showLatency(). Ownership passes along as the parts are added: the sets
// to the series, series and axes to the chart, the chart to its view, so the raw pointers kept
// here need no delete.
void LedgerTab::buildChart()
{
    m_toFirstRequest = new QBarSet(QStringLiteral("触发→首个请求"));
    m_toFirstRequest->setColor(QColor(252, 118, 56));
    m_toOutcome = new QBarSet(QStringLiteral("首个请求→结果"));
    m_toOutcome->setColor(QColor(90, 140, 200));
    // Every bucket gets a zero bar now, because showLatency() replaces values by index and adds
    // none.
    for (int b = 0; b < LedgerLatency::kBuckets.size(); ++b) {
        m_toFirstRequest->append(0);
        m_toOutcome->append(0);
    }
    auto *series = new QBarSeries;
    series->append(m_toFirstRequest);
    series->append(m_toOutcome);
    auto *chart = new QChart;
    chart->addSeries(series);
    chart->setTitle(QStringLiteral("耗时分布（毫秒）"));
    // Above the bars, so the bucket captions get the chart's whole width.
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->setMargins(QMargins(4, 0, 4, 0));
    auto *buckets = new QBarCategoryAxis;
    buckets->append(LedgerLatency::kBuckets);
    // An axis must belong to the chart before a series can be attached to it; the same goes for
    // the count axis below.
    chart->addAxis(buckets, Qt::AlignBottom);
    series->attachAxis(buckets);
    m_countAxis = new QValueAxis;
    m_countAxis->setLabelFormat(QStringLiteral("%d"));
    // Dynamic ticks are placed from the anchor in steps of the tick interval, which showLatency()
    // sets for each new set of counts.
    m_countAxis->setTickType(QValueAxis::TicksDynamic);
    m_countAxis->setTickAnchor(0);
    chart->addAxis(m_countAxis, Qt::AlignLeft);
    series->attachAxis(m_countAxis);
    m_chartView = new QChartView(chart, this);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setFixedHeight(220);
    m_layout->addWidget(m_chartView);
}

void LedgerTab::showLatency()
{
    if (!m_chartView)
        buildChart();
    int highest = 0;
    for (int b = 0; b < LedgerLatency::kBuckets.size(); ++b) {
        const int first = m_latency.toFirstRequest.value(b);
        const int outcome = m_latency.toOutcome.value(b);
        m_toFirstRequest->replace(b, first);
        m_toOutcome->replace(b, outcome);
        highest = qMax(highest, qMax(first, outcome));
    }
    // Four whole-numbered steps up to the highest bar or just above it.
    const int step = qMax(1, (highest + 3) / 4);
    m_countAxis->setTickInterval(step);
    m_countAxis->setRange(0, 4 * step);
}

void LedgerTab::setStore(LedgerStore *store)
{
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    // The order matters: the model lets go of its query first, then the view it came from is
    // dropped. openView() makes a new one for the new store when it is next needed.
    m_model->clear();
    m_view.reset();
    if (store) {
        connect(store, &LedgerStore::committed, &m_refreshSoon, [this] {
            // A running timer is not restarted, so steady commits cannot put the refresh off.
            // Commits at 0, 100 and 250 ms lead to one refresh at about 300 ms.
            if (!m_refreshSoon.isActive())
                m_refreshSoon.start();
        });
    }
    refresh();
}

// An anonymous dashboard gets an empty caption, and setup() sets no account for it.
QString LedgerTab::tabTitle(const DashboardContext &context)
{
    return context.anonymous ? QString() : QStringLiteral("下单记录");
}

QString LedgerTab::title(const DashboardContext &context) const
{
    return tabTitle(context);
}

void LedgerTab::setup(const DashboardContext &context)
{
    if (!context.anonymous)
        setAccount(context.platform, context.account);
}

void LedgerTab::setAccount(int platform, const QString &account)
{
    m_platform = platform;
    m_account = account;
    refresh();
}

// Built afresh from the widgets at each call, so refresh() and exportCsv() use what is selected at
// that moment. With the date box unticked, day keeps its default value.
LedgerFilter LedgerTab::filter() const
{
    LedgerFilter f;
    f.platform = m_platform;
    f.account = m_account;
    if (m_dayCheck->isChecked())
        f.day = m_dayEdit->date();
    f.outcome = LedgerFilter::Outcome(m_outcomeCombo->currentData().toInt());
    return f;
}

void LedgerTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt marks the widget visible before it delivers this event, so refresh() passes its own
    // visibility test here.
    if (m_stale)
        refresh();
}

// The view is created at first need and reused until setStore() drops it. The result is false when
// there is no store or its ledger could not be opened, and callers then leave the display as it
// is.
bool LedgerTab::openView()
{
    if (!m_view && m_store)
        m_view = std::make_unique<LedgerView>(m_store->path());
    return m_view && m_view->isOpen();
}

void LedgerTab::refresh()
{
    // A dashboard keeps the tab for as long as it is open, mostly unseen: the ledger is
    // read, and the chart built, when the tab is shown.
    m_stale = !isVisible();
    if (m_stale || !openView())
        return;
    const LedgerFilter f = filter();
    // QSqlQueryModel fetches the first rows now and the rest as the view scrolls.
    m_model->setQuery(m_view->rows(f));
    // Headers can be set only for columns the model already has, so this has to follow setQuery().
    for (int c = 0; c < LedgerView::kHeaders.size(); ++c)
        m_model->setHeaderData(c, Qt::Horizontal, LedgerView::kHeaders.at(c));
    // Whole times, names and outcomes, measured on the rows in view only.
    m_table->resizeColumnsToContents();
    m_latency = m_view->latency(f);
    showLatency();
    m_totals = m_view->totals(f);
    // Totals that could not be read are no zeros.
    if (!m_totals.read) {
        m_totalsLabel->setText(QStringLiteral("合计读取失败"));
        return;
    }
    m_totalsLabel->setText(QStringLiteral("共下单 %1 次，买到 %2 人次，花费 %3 元，结果未知 %4 次")
                               .arg(m_totals.attempts)
                               .arg(m_totals.sharesBought)
                               .arg(m_totals.yuanSpent)
                               .arg(m_totals.unknown));
}

// Works from the ledger with the current filter, not from the table, so rows not yet scrolled into
// view are exported as well. A set m_chooser supplies the path instead of the file dialog, and an
// empty path means cancelled: no file is touched and no signal sent.
void LedgerTab::exportCsv()
{
    if (!openView())
        return;
    const QString path = m_chooser
                             ? m_chooser()
                             : QFileDialog::getSaveFileName(this, QStringLiteral("导出下单记录"),
                                                            QStringLiteral("下单记录.csv"),
                                                            QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    // The steps run in this order and stop at the first failure. flush() is part of the test
    // because buffered data may fail to reach the file only then; exported reports either result.
    const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    m_view->exportCsv(filter(), &file) && file.flush();
    emit exported(path, ok);
}
