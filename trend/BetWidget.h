#pragma once

#include "accounts/DashboardContext.h"
#include "accounts/NetworkCookie.h"
#include "trend/AutoBetRule.h"
#include "trend/TrendTracker.h"

#include <QWidget>

#include <array>

namespace QtCharts {
class QAreaSeries;
class QBarCategoryAxis;
class QCategoryAxis;
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
} // namespace QtCharts

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMediaPlayer;
class QNetworkReply;
class QProgressBar;
class QVBoxLayout;
class QPushButton;
class QSpinBox;
class AutoBuyer;
class Purchaser;
struct PurchaseTimes;

// The trend window: the first tab of an account dashboard. It shows what its
// TrendTracker follows (the current period, the chart of recent winning
// positions and its five zones, balance, draws and wins) and forwards the
// user's clicks; the tracking itself lives in the tracker.
class BetWidget : public QWidget, public DashboardTab
{
    Q_OBJECT

public:
    explicit BetWidget(QWidget *parent = nullptr);
    ~BetWidget() override;

    // Ticks of the value axis from 0 to `maximum`, labelled in whole shares: six, or
    // fewer when six would label two ticks with the same number (a total under 5).
    static int valueAxisTicks(double maximum);

    // The platform's caption; none for a platform without a trend tab.
    QString title(const DashboardContext &context) const override;
    // The sub-account (user id 0 when anonymous), its cookies, the platform; the balance is
    // asked at once for a signed-in sub-account.
    void setup(const DashboardContext &context) override;
    // Set-up, called by the dashboard right after construction.
    void setUserID(int uid);
    void setCookieStore(const CookieSource &source);
    void setType(int type);
    void setAccountInfo(const QString &account, const QString &nickname);

    void setGoodsID(const QString &goodsId);
    bool toggleWatch();
    void queryBalance();
    // New managers for both flows; the old ones go once their replies are done and
    // are always cut off from the widget first, so the flag changes nothing.
    void resetNetwork(bool reset);
    void enableAutoBetButton();
    // A purchase of the watched period (by hand or by a rule); true when the
    // first request has been sent.
    bool startBuy(int quantity);
    AutoBetRules &autoBetRules();
    AutoBuyer *autoBuyer() const { return m_autoBuyer; }
    Purchaser *purchaser() const { return m_purchaser; }

    TrendTracker *tracker() const { return m_tracker; }
    QLineEdit *goodsIdEdit() const { return m_goodsIdEdit; }
    QComboBox *periodCombo() const { return m_periodCombo; }
    QSpinBox *quantitySpin() const { return m_quantitySpin; }
    QPushButton *watchButton() const { return m_watchButton; }
    QPushButton *buyButton() const { return m_buyButton; }
    QPushButton *autoBetButton() const { return m_autoBetButton; }
    QPushButton *stopAllButton() const { return m_stopAllButton; }
    QPushButton *backtestButton() const { return m_backtestButton; }
    QLabel *zoneVerdictLabel() const { return m_zoneVerdictLabel; }
    // How long the last purchase took, as the purchaser timed it.
    QLabel *latencyLabel() const { return m_latencyLabel; }
    QPushButton *goodsListButton() const { return m_goodsListButton; }
    QCheckBox *bonusCheck() const { return m_bonusCheck; }
    QCheckBox *guideCheck() const { return m_guideCheck; }
    QCheckBox *progressCheck() const { return m_progressCheck; }
    QLabel *balanceLabel() const { return m_balanceLabel; }
    QLabel *periodLabel() const { return m_periodLabel; }
    QLabel *goodsNameLabel() const { return m_goodsNameLabel; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QLabel *joinedLabel() const { return m_joinedLabel; }
    QLabel *remainingLabel() const { return m_remainingLabel; }
    QLabel *totalLabel() const { return m_totalLabel; }
    QProgressBar *progressBar() const { return m_progressBar; }
    QtCharts::QChartView *chartView() const { return m_chartView; }
    QtCharts::QLineSeries *trendLine() const { return m_trendLine; }
    QtCharts::QAreaSeries *guideBand() const { return m_guideBand; }
    QtCharts::QAreaSeries *progressBand() const { return m_progressBand; }
    QtCharts::QBarCategoryAxis *categoryAxis() const { return m_categoryAxis; }
    QtCharts::QValueAxis *valueAxis() const { return m_valueAxis; }
    // Null until the first win sound.
    QMediaPlayer *player() const { return m_player; }
    bool audioOn() const { return m_audioOn; }

public slots:
    void onWatch();
    void onGoodsListButtonClick();
    void onUpdateAutoBet();
    void replyBuyFinished(QNetworkReply *reply);
    // Kept for the design's slot list; nothing connects it: a transport error is handled
    // on its reply by the tracker.
    void replyError(int code);
    void onBuyClick();
    void onAutoBetClick();
    void checkWin(const QString &winner, const QString &period);
    void onChartClick(const QPointF &point);
    void onChartMouseMove(const QPointF &point, bool state);
    void onShowRegionStateChange(int state);
    void onShowRegionProgressStateChange(int state);
    // How long a purchase took, at the end of the period's line.
    void showLatency(const PurchaseTimes &times);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildLayout();
    void buildChart();
    void showDisplay();
    void showZoneVerdict();
    // Where paintEvent draws the zone counts, and its boxes' width.
    QRect zoneArea() const;
    int zoneBoxWidth() const;
    void openBacktest();
    void showChart();
    void moveBands(int sold);
    void onWon(const QString &period);
    void showToast(const QString &text);

    TrendTracker *m_tracker = nullptr;
    Purchaser *m_purchaser = nullptr;
    AutoBuyer *m_autoBuyer = nullptr;
    bool m_audioOn = true;
    QMediaPlayer *m_player = nullptr;

    QLineEdit *m_goodsIdEdit = nullptr;
    QPushButton *m_goodsListButton = nullptr;
    QSpinBox *m_quantitySpin = nullptr;
    QPushButton *m_buyButton = nullptr;
    QComboBox *m_periodCombo = nullptr;
    QPushButton *m_watchButton = nullptr;
    QLabel *m_balanceLabel = nullptr;
    QCheckBox *m_bonusCheck = nullptr;
    QPushButton *m_autoBetButton = nullptr;
    QPushButton *m_stopAllButton = nullptr;
    QPushButton *m_backtestButton = nullptr;
    QLabel *m_zoneVerdictLabel = nullptr;
    QLabel *m_latencyLabel = nullptr;
    QLabel *m_periodLabel = nullptr;
    QLabel *m_goodsNameLabel = nullptr;
    QLabel *m_statusLabel = nullptr;

    QtCharts::QChart *m_chart = nullptr;
    QtCharts::QChartView *m_chartView = nullptr;
    QtCharts::QLineSeries *m_trendLine = nullptr;
    QtCharts::QValueAxis *m_valueAxis = nullptr;
    QtCharts::QBarCategoryAxis *m_categoryAxis = nullptr;
    QtCharts::QLineSeries *m_guideLow = nullptr;
    QtCharts::QLineSeries *m_guideHigh = nullptr;
    QtCharts::QAreaSeries *m_guideBand = nullptr;
    QtCharts::QLineSeries *m_progressLow = nullptr;
    QtCharts::QLineSeries *m_progressHigh = nullptr;
    QtCharts::QAreaSeries *m_progressBand = nullptr;
    QCheckBox *m_guideCheck = nullptr;
    QCheckBox *m_progressCheck = nullptr;

    QProgressBar *m_progressBar = nullptr;
    QLabel *m_progressTrack = nullptr;
    QLabel *m_joinedLabel = nullptr;
    QLabel *m_remainingLabel = nullptr;
    QLabel *m_totalLabel = nullptr;
    QWidget *m_progressBox = nullptr;
    QVBoxLayout *m_sideColumn = nullptr;
    // The values the labels beside the chart show now.
    TrendDisplay m_shown;
    // The zone counts the last paint of their box was asked for.
    struct ZonesShown
    {
        bool watching = false;
        std::array<int, 5> zones{};
    } m_zonesAsked;
};
