#pragma once

#include "accounts/DashboardContext.h"
#include "records/LedgerView.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class LedgerStore;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSqlQueryModel;
class QTableView;
class QVBoxLayout;
namespace QtCharts {
class QBarSet;
class QChartView;
class QValueAxis;
} // namespace QtCharts

// The dashboard tab "下单记录": the sub-account's purchase attempts from the ledger, newest
// first, filtered by China day and by outcome, with the totals of the filter and a CSV
// export. The table's model reads rows as the view needs them, so a long ledger opens at
// once; it reads again shortly after the ledger commits.
class LedgerTab : public QWidget, public DashboardTab
{
    Q_OBJECT

public:
    explicit LedgerTab(QWidget *parent = nullptr);
    ~LedgerTab() override;

    void setStore(LedgerStore *store);
    void setAccount(int platform, const QString &account);
    // A sub-account's dashboard lists the tab; a dashboard without one does not.
    // The caption, known before the tab is built (the dashboard builds it when first opened).
    static QString tabTitle(const DashboardContext &context);
    QString title(const DashboardContext &context) const override;
    void setup(const DashboardContext &context) override;
    // Where "导出" writes; by default a save dialog asks.
    void setSaveFileChooser(std::function<QString()> chooser) { m_chooser = std::move(chooser); }

    LedgerFilter filter() const;
    const LedgerTotals &totals() const { return m_totals; }
    const LedgerLatency &latency() const { return m_latency; }
    // Built when the tab is first shown.
    QtCharts::QChartView *latencyChart() const { return m_chartView; }
    QSqlQueryModel *model() const { return m_model; }
    QTableView *table() const { return m_table; }
    QCheckBox *dayCheck() const { return m_dayCheck; }
    QDateEdit *dayEdit() const { return m_dayEdit; }
    QComboBox *outcomeCombo() const { return m_outcomeCombo; }
    QPushButton *exportButton() const { return m_exportButton; }
    QLabel *totalsLabel() const { return m_totalsLabel; }

public slots:
    void refresh();

signals:
    void exported(const QString &path, bool ok);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool openView();
    void exportCsv();
    void buildChart();
    void showLatency();

    QPointer<LedgerStore> m_store;
    std::unique_ptr<LedgerView> m_view;
    int m_platform = 0;
    QString m_account;
    LedgerTotals m_totals;
    LedgerLatency m_latency;
    std::function<QString()> m_chooser;
    QTimer m_refreshSoon;
    bool m_stale = true; // asked to read while unseen
    QVBoxLayout *m_layout = nullptr;

    QCheckBox *m_dayCheck = nullptr;
    QDateEdit *m_dayEdit = nullptr;
    QComboBox *m_outcomeCombo = nullptr;
    QPushButton *m_exportButton = nullptr;
    QLabel *m_totalsLabel = nullptr;
    QTableView *m_table = nullptr;
    QSqlQueryModel *m_model = nullptr;
    QtCharts::QChartView *m_chartView = nullptr;
    QtCharts::QBarSet *m_toFirstRequest = nullptr;
    QtCharts::QBarSet *m_toOutcome = nullptr;
    QtCharts::QValueAxis *m_countAxis = nullptr;
};
