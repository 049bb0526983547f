#pragma once

#include "accounts/DashboardContext.h"
#include "accounts/NetworkCookie.h"
#include "records/ProfitLedger.h"
#include "records/SetGoodsValue.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class ProfitRun;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

class ToastWidget;

// The dashboard tab "盈亏分析": shows what a ProfitRun totals per goods, with
// the user's sale prices, and opens the sale-price dialog on a goods row.
class BalanceRecordWidget : public QWidget, public DashboardTab
{
    Q_OBJECT

public:
    // Shows `run` when given (its owner keeps it), else a run of its own.
    explicit BalanceRecordWidget(QWidget *parent = nullptr, ProfitRun *run = nullptr);
    ~BalanceRecordWidget() override;

    // The caption, known before the tab is built (the dashboard builds it when first opened).
    static QString tabTitle(const DashboardContext &context);
    QString title(const DashboardContext &context) const override;
    // The run takes the context (a signed-in sub-account's fetches its stored sale prices
    // at once) unless it has already.
    void setup(const DashboardContext &context) override;
    void setType(int type);
    void setCookieSource(const CookieSource &source);
    void setUserID(int uid);
    void setToken(const QString &token);
    void setUserName(const QString &name);
    void requestSalePrices();
    // Called by the sale-price dialog: adopts the table and runs again.
    void applyPriceTable(const QJsonObject &table);
    // The table of a finished run: a row per goods and the "总计" row.
    void showTable(const QVector<ProfitRow> &rows);

    ProfitRun *run() const { return m_run; }
    QComboBox *rangeCombo() const { return m_rangeCombo; }
    QPushButton *startButton() const { return m_startButton; }
    QPushButton *stopButton() const { return m_stopButton; }
    QLabel *hintLabel() const { return m_hintLabel; }
    ToastWidget *noticePanel() const { return m_noticePanel; }
    QTableWidget *table() const { return m_table; }
    SetGoodsValue *priceDialog() const { return m_priceDialog; }

public slots:
    void onWatchClick();
    void mySort(int column);
    void onCellDbClick(int row, int column);
    void updateCookie();

private:
    void endRun();
    // The platform's time ranges and the table's columns.
    void showPlatform(int type);

    ProfitRun *m_run = nullptr;
    QComboBox *m_rangeCombo = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QLabel *m_hintLabel = nullptr;
    QTableWidget *m_table = nullptr;
    ToastWidget *m_noticePanel = nullptr;
    QPointer<SetGoodsValue> m_priceDialog;
};
