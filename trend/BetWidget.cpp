/*
 * Shows one watched goods item and lets the user watch it, buy shares and open the rule and
 * backtest dialogs. The constructor creates a tracker, a purchaser that works on the tracker and
 * an auto-buyer that works on both; user input goes to these objects, and their signals come back
 * to the slots that refresh labels, chart, bands and toasts. The widget keeps copies of what it
 * last showed, so that a reply which changes nothing costs little painting. The layout must be
 * built before the chart, and both before the signals are connected.
 */
#include "trend/BetWidget.h"

#include "accounts/Platform.h"
#include "shell/core/ConfigFile.h"
#include "shell/messages/ToastWidget.h"
#include "trend/AutoBetWindow.h"
#include "trend/AutoBuyer.h"
#include "trend/BacktestWindow.h"
#include "trend/GoodsListWindow.h"
#include "trend/Purchaser.h"
#include "trend/TrendTracker.h"

#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QNetworkReply>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

using namespace QtCharts;

namespace {

// The chart's colour until the dashboard names its platform.
const QColor kUnsetPlatformColour(252, 118, 56);
// A relative path, looked up in the working directory; when the file is missing, a win is shown
// without sound.
const QString kWinSound = QStringLiteral("win.wav");
// Index i names the zone whose count is zones[i] in the tracker's chart, so the order must match.
const QStringList kZoneNames = {QStringLiteral("开头"), QStringLiteral("前段"),
                                QStringLiteral("中段"), QStringLiteral("后端"),
                                QStringLiteral("尾巴")};

// One reading beside the progress bar: its value above its caption, both as wide as their text.
QLabel *addReading(QVBoxLayout *column, const QString &caption)
{
    // The labels are created without a parent; they get one when the column becomes part of a
    // widget's layout.
    auto *value = new QLabel(QStringLiteral("<b></b>"));
    value->setTextFormat(Qt::RichText); // values in it come escaped
    value->setStyleSheet(QStringLiteral("color:rgb(230, 117, 51);"));
    column->addWidget(value);
    column->addWidget(new QLabel(caption));
    return value;
}

// QProgressBar paints at once (repaint(), not update()) when its value moves far enough: on
// every watch reply of each dashboard, through its translucent window. With its updates held
// while the values change, it asks for one paint, which comes with the window's others.
void setProgress(QProgressBar *bar, int maximum, int value)
{
    if (bar->maximum() == maximum && bar->value() == value)
        return;
    bar->setUpdatesEnabled(false);
    // The maximum goes first because QProgressBar ignores a value outside its range: going from
    // 123 of 199 to 3557 of 5288, the new value would be dropped while the maximum was still 199.
    bar->setMaximum(maximum);
    bar->setValue(value);
    bar->setUpdatesEnabled(true);
}

// A horizontal line at y, made of just two points that span the band's whole X range from 0 to 1.
void setBoundary(QLineSeries *line, int y)
{
    line->clear();
    line->append(0, y);
    line->append(1, y);
}

} // namespace

// The order matters: the purchaser needs the tracker, the auto-buyer needs both, and the
// connections further down need the widgets that buildLayout() and buildChart() create. All three
// helpers are children of this widget and are deleted with it.
BetWidget::BetWidget(QWidget *parent) : QWidget(parent)
{
    m_audioOn = ConfigFile::audioOn(*ConfigFile::open());
    m_tracker = new TrendTracker(this);
    m_purchaser = new Purchaser(m_tracker, this);
    connect(m_purchaser, &Purchaser::notice, this, &BetWidget::showToast);
    // The times are read from the purchaser when it reports the end of a purchase, so the line
    // describes that purchase.
    connect(m_purchaser, &Purchaser::finished, this, [this] { showLatency(m_purchaser->times()); });
    // The rules follow the tracker's ticks and sold counts on their own; this window only
    // opens their dialog.
    m_autoBuyer = new AutoBuyer(m_tracker, m_purchaser, this);
    m_autoBuyer->setReactOnReply(AutoBuyer::reactOnReplyStored());
    connect(m_autoBuyer, &AutoBuyer::limitHeld, this,
            [this](int, const QString &notice) { showToast(notice); });
    buildLayout();
    buildChart();

    connect(m_watchButton, &QPushButton::clicked, this, &BetWidget::onWatch);
    connect(m_buyButton, &QPushButton::clicked, this, &BetWidget::onBuyClick);
    connect(m_autoBetButton, &QPushButton::clicked, this, &BetWidget::onAutoBetClick);
    connect(m_goodsListButton, &QPushButton::clicked, this, &BetWidget::onGoodsListButtonClick);
    connect(m_stopAllButton, &QPushButton::clicked, this, [this] {
        m_autoBuyer->stopAll();
        showToast(QStringLiteral("已停止全部卡位规则"));
    });
    connect(m_backtestButton, &QPushButton::clicked, this, &BetWidget::openBacktest);
    // Both typing and setGoodsID() reach the tracker this way, so the edit and the tracker hold
    // the same id.
    connect(m_goodsIdEdit, &QLineEdit::textChanged, m_tracker, &TrendTracker::setGoodsId);
    connect(m_bonusCheck, &QCheckBox::toggled, m_purchaser, &Purchaser::setUseBonus);
    // Connected after buildLayout() has filled the combo, so the selection made by adding the
    // first item is not passed on. With no entry selected, itemData() is invalid and the count
    // passed would be 0.
    connect(
        m_periodCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        [this](int index) { m_tracker->setPeriodCount(m_periodCombo->itemData(index).toInt()); });

    connect(m_tracker, &TrendTracker::displayChanged, this, &BetWidget::showDisplay);
    connect(m_tracker, &TrendTracker::chartChanged, this, &BetWidget::showChart);
    connect(m_tracker, &TrendTracker::zonesChanged, this, &BetWidget::showZoneVerdict);
    // The verdict depends on the chart as well as on the zones, so either signal refreshes it;
    // showZoneVerdict() itself skips the repaint when the counts are unchanged.
    connect(m_tracker, &TrendTracker::chartChanged, this, &BetWidget::showZoneVerdict);
    connect(m_tracker, &TrendTracker::notice, this, &BetWidget::showToast);
    connect(m_tracker, &TrendTracker::won, this, [this](const QString &period) { onWon(period); });
    // The goods cannot be changed during a watch, so the list button and the id edit are locked
    // until it ends. Stopping disables the buy button at once, while starting does not enable it:
    // that waits for showDisplay() and a display that allows buying.
    connect(m_tracker, &TrendTracker::watchingChanged, this, [this](bool watching) {
        m_watchButton->setText(watching ? QStringLiteral("停止") : QStringLiteral("监控"));
        m_goodsListButton->setEnabled(!watching);
        m_goodsIdEdit->setEnabled(!watching);
        if (!watching)
            m_buyButton->setEnabled(false);
        showZoneVerdict();
    });
}

// Labels are whole numbers, so there must not be more ticks than whole values from 0 to the
// maximum, or labels would repeat. A maximum of 3 gives 4 ticks (0, 1, 2, 3), 0 gives 2, and 5288
// gives the upper limit of 6. A fraction in the maximum is cut off.
int BetWidget::valueAxisTicks(double maximum)
{
    // An empty range is drawn from 0 to 1.
    const int whole = qMax(1, int(maximum));
    return qMin(6, whole + 1);
}

// The tracker is a child and is deleted only by the base class destructor, after this one has run;
// its ticks are stopped before the teardown begins.
BetWidget::~BetWidget()
{
    m_tracker->timer()->stop();
    qDebug() << "BetWidget::~BetWidget()";
}

// Creates the controls row by row and adds the finished rows to the main layout at the end, from
// top to bottom. It also leaves an empty chart and a side column in members for buildChart() to
// fill.
void BetWidget::buildLayout()
{
    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("m_MainLayout"));
    mainLayout->setSpacing(10);

    auto *first = new QHBoxLayout;
    first->setContentsMargins(18, 6, 10, 6);
    first->setSpacing(15);
    auto *goodsIdCaption = new QLabel(QStringLiteral("商品ID："), this);
    first->addWidget(goodsIdCaption);
    m_goodsIdEdit = new QLineEdit(this);
    goodsIdCaption->setBuddy(m_goodsIdEdit);
    m_goodsIdEdit->setFixedSize(120, 25);
    // Accepts digits only; an empty text is valid too, so the edit can be cleared.
    m_goodsIdEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), this));
    first->addWidget(m_goodsIdEdit);
    m_goodsListButton = new QPushButton(QStringLiteral("商品列表"), this);
    m_goodsListButton->setFixedSize(80, 25);
    first->addWidget(m_goodsListButton);
    first->addSpacing(15);
    first->addStretch();
    auto *quantityCaption = new QLabel(QStringLiteral("购买数量："), this);
    first->addWidget(quantityCaption);
    m_quantitySpin = new QSpinBox(this);
    quantityCaption->setBuddy(m_quantitySpin);
    m_quantitySpin->setFixedSize(80, 25);
    // QSpinBox stops at 99 by default. The minimum is left at its default, so 0 can be entered as
    // well.
    m_quantitySpin->setMaximum(100000);
    m_quantitySpin->setValue(1);
    first->addWidget(m_quantitySpin);
    m_buyButton = new QPushButton(QStringLiteral("购买"), this);
    m_buyButton->setFixedSize(80, 25);
    // Stays off until showDisplay() finds that the tracker allows buying and is watching.
    m_buyButton->setEnabled(false);
    first->addWidget(m_buyButton);
    first->addSpacing(10);

    auto *second = new QHBoxLayout;
    second->setContentsMargins(18, 0, 10, 2);
    auto *periodCaption = new QLabel(QStringLiteral("期数："), this);
    second->addWidget(periodCaption);
    second->addSpacing(18);
    m_periodCombo = new QComboBox(this);
    periodCaption->setBuddy(m_periodCombo);
    m_periodCombo->setFixedSize(120, 25);
    // The number stored with each entry is what counts: it goes to the tracker as the period
    // count, and an entry can be found by it whatever its text says.
    m_periodCombo->addItem(QStringLiteral("最近10期"), 10);
    m_periodCombo->addItem(QStringLiteral("最近20期"), 20);
    m_periodCombo->addItem(QStringLiteral("最近30期"), 30);
    second->addWidget(m_periodCombo);
    second->addSpacing(5);
    m_watchButton = new QPushButton(QStringLiteral("监控"), this);
    m_watchButton->setFixedSize(80, 25);
    second->addWidget(m_watchButton);
    second->addStretch();
    m_balanceLabel = new QLabel(this);
    m_balanceLabel->setFixedWidth(100);
    second->addWidget(m_balanceLabel);
    m_bonusCheck = new QCheckBox(QStringLiteral("使用积分"), this);
    second->addWidget(m_bonusCheck);
    m_autoBetButton = new QPushButton(QStringLiteral("自动购买"), this);
    m_autoBetButton->setFixedSize(80, 25);
    second->addWidget(m_autoBetButton);
    second->addSpacing(10);

    auto *third = new QHBoxLayout;
    // The negative bottom margin pulls the verdict row up by 12 pixels, closer to the titles.
    third->setContentsMargins(18, 15, 10, -12);
    const QString titleStyle = QStringLiteral("color:#fc7638;font:75 15px");
    m_periodLabel = new QLabel(QStringLiteral("<b></b>"), this);
    m_periodLabel->setStyleSheet(titleStyle);
    // These three show markup of ours around escaped values from the platform.
    m_periodLabel->setTextFormat(Qt::RichText);
    third->addWidget(m_periodLabel);
    m_goodsNameLabel = new QLabel(QStringLiteral("<a></a>"), this);
    m_goodsNameLabel->setStyleSheet(titleStyle);
    m_goodsNameLabel->setTextFormat(Qt::RichText);
    third->addWidget(m_goodsNameLabel);
    third->addSpacing(30);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setStyleSheet(QStringLiteral("color:#ff0000;font: 15px"));
    m_statusLabel->setTextFormat(Qt::RichText);
    third->addWidget(m_statusLabel);
    third->addStretch();
    // After each purchase: how long it took, from the purchaser's own times.
    m_latencyLabel = new QLabel(this);
    // Plain text, so nothing in the line is ever read as markup.
    m_latencyLabel->setTextFormat(Qt::PlainText);
    m_latencyLabel->setStyleSheet(QStringLiteral("color:#555555;font: 13px"));
    third->addWidget(m_latencyLabel);
    // Whether the zone counts differ from chance, in words, on a line of its own.
    auto *verdictRow = new QHBoxLayout;
    verdictRow->setContentsMargins(18, 8, 10, 0);
    m_zoneVerdictLabel = new QLabel(this);
    m_zoneVerdictLabel->setTextFormat(Qt::PlainText);
    m_zoneVerdictLabel->setStyleSheet(QStringLiteral("color:#555555;font: 13px"));
    verdictRow->addWidget(m_zoneVerdictLabel);
    verdictRow->addStretch();
    m_stopAllButton = new QPushButton(QStringLiteral("全部停止"), this);
    m_stopAllButton->setMinimumSize(80, 25);
    m_stopAllButton->setToolTip(QStringLiteral("关闭本窗口的全部卡位规则"));
    verdictRow->addWidget(m_stopAllButton);
    m_backtestButton = new QPushButton(QStringLiteral("回测"), this);
    m_backtestButton->setMinimumSize(80, 25);
    verdictRow->addWidget(m_backtestButton);
    verdictRow->addSpacing(10);

    auto *fourth = new QHBoxLayout;
    m_chart = new QChart;
    m_chartView = new QChartView(m_chart, this);
    fourth->addWidget(m_chartView);
    // The bar sits in a box of its own so that toggleWatch() can change the margins around it per
    // platform without moving its neighbours.
    m_progressBox = new QWidget(this);
    auto *barBox = new QVBoxLayout(m_progressBox);
    m_progressBar = new QProgressBar(m_progressBox);
    m_progressBar->setOrientation(Qt::Vertical);
    m_progressBar->setTextVisible(false);
    m_progressBar->setValue(0);
    m_progressBar->setStyleSheet(
        QStringLiteral("QProgressBar::chunk { background-color: #FF6600;}"));
    m_progressBar->setFixedWidth(18);
    // Bar and track stay hidden until toggleWatch() shows them for the first time.
    m_progressBar->hide();
    barBox->addWidget(m_progressBar);
    fourth->addWidget(m_progressBox);

    // Beside the bar, laid out so that every caption gets the width its text needs in any font:
    // the track picture, the three readings from top to bottom, and the chart's check boxes.
    m_progressTrack = new QLabel(this);
    m_progressTrack->setScaledContents(true);
    m_progressTrack->setPixmap(QPixmap(QStringLiteral(":/ad/progressbg")));
    m_progressTrack->setFixedWidth(15);
    // The track keeps its width in the layout while hidden, so the readings beside it do not jump
    // sideways when it appears.
    QSizePolicy keepPlace = m_progressTrack->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    m_progressTrack->setSizePolicy(keepPlace);
    m_progressTrack->hide();
    auto *readings = new QVBoxLayout;
    readings->setSpacing(0);
    m_joinedLabel = addReading(readings, QStringLiteral("已参与"));
    readings->addStretch();
    m_remainingLabel = addReading(readings, QStringLiteral("剩余"));
    readings->addStretch();
    m_totalLabel = addReading(readings, QStringLiteral("总额"));
    auto *gauge = new QHBoxLayout;
    gauge->setSpacing(8);
    gauge->addWidget(m_progressTrack);
    gauge->addLayout(readings);
    // Kept in a member because buildChart() adds its two check boxes below the gauge later. The
    // stretch of 1 gives the gauge the spare height, and the boxes stay at the bottom.
    m_sideColumn = new QVBoxLayout;
    m_sideColumn->addLayout(gauge, 1);
    fourth->addLayout(m_sideColumn);

    mainLayout->addLayout(first);
    mainLayout->addLayout(second);
    mainLayout->addLayout(third);
    mainLayout->addLayout(verdictRow);
    mainLayout->addLayout(fourth);
}

// Relies on the chart, the view, the side column and the progress bar made by buildLayout(). It
// sets up two axes, the trend line and two hidden bands, and then the check boxes that show them.
void BetWidget::buildChart()
{
    m_chart->legend()->hide();
    m_chart->setBackgroundBrush(QBrush(QColor(237, 237, 237)));
    m_chart->setBackgroundBrush(QBrush(QPixmap(QStringLiteral(":/ad/watermark"))));
    // No negative margins: the chart keeps room for its axis labels, which it measures in the
    // font they are drawn in.
    m_chart->setMargins(QMargins(0, 0, 0, 0));
    m_chart->setAcceptHoverEvents(true);
    m_chart->setCursor(Qt::PointingHandCursor);
    m_chartView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chartView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chartView->setBackgroundBrush(QBrush(QPixmap(QStringLiteral(":/ad/watermark"))));
    m_chartView->setRenderHint(QPainter::HighQualityAntialiasing);

    m_valueAxis = new QValueAxis(m_chart);
    m_valueAxis->setTickCount(valueAxisTicks(0));
    m_valueAxis->setLabelFormat(QStringLiteral("%i"));
    // An empty range with the two ticks valueAxisTicks() gives for 0, until showChart() sets the
    // first real maximum.
    m_valueAxis->setRange(0, 0);
    m_chart->addAxis(m_valueAxis, Qt::AlignLeft);
    m_categoryAxis = new QBarCategoryAxis(m_chart);
    m_categoryAxis->setLabelsAngle(90);
    m_chart->addAxis(m_categoryAxis, Qt::AlignBottom);

    m_trendLine = new QLineSeries(m_chart);
    m_trendLine->setPointsVisible(true);
    m_trendLine->setPointLabelsVisible(true);
    m_trendLine->setPointLabelsFormat(QStringLiteral("@yPoint"));
    // Labels of points at the edge of the plot area would otherwise be cut off there.
    m_trendLine->setPointLabelsClipping(false);
    m_trendLine->setPointLabelsFont(QFont(QStringLiteral("宋体"), 9));
    m_trendLine->setPen(QPen(QBrush(kUnsetPlatformColour), 3, Qt::SolidLine));
    // A series can be attached only to axes of the chart it belongs to, so it is added first and
    // attached afterwards.
    m_chart->addSeries(m_trendLine);
    m_trendLine->attachAxis(m_categoryAxis);
    m_trendLine->attachAxis(m_valueAxis);

    // The bands hang on the value axis only: their own X runs 0 to 1 across the plot.
    const auto band = [this](QLineSeries *&low, QLineSeries *&high, const QColor &colour) {
        // low and high are references to the member pointers, so the lambda fills in the members
        // while it builds the area between the two lines. moveBands() later moves the area by
        // changing just these lines.
        low = new QLineSeries(m_chart);
        high = new QLineSeries(m_chart);
        setBoundary(low, 0);
        setBoundary(high, 0);
        auto *area = new QAreaSeries(high, low);
        area->setBrush(colour);
        QPen border(colour);
        // A pen of width 0 is drawn one pixel wide at any scale; in the fill's colour it makes no
        // separate border.
        border.setWidth(0);
        area->setPen(border);
        m_chart->addSeries(area);
        area->attachAxis(m_valueAxis);
        // Matches the check boxes, which start unchecked.
        area->hide();
        return area;
    };
    // The guide band covers the shares a purchase of the chosen quantity would take next, the
    // progress band those already sold. Both colours are translucent, so the trend line can be
    // seen through them.
    m_guideBand = band(m_guideLow, m_guideHigh, QColor(255, 0, 0, 90));
    m_progressBand = band(m_progressLow, m_progressHigh, QColor(237, 92, 2, 77));

    m_guideCheck = new QCheckBox(QStringLiteral("辅助线"), this);
    m_guideCheck->setAccessibleName(QStringLiteral("显示辅助线"));
    m_sideColumn->addWidget(m_guideCheck);
    m_progressCheck = new QCheckBox(QStringLiteral("走势进度"), this);
    m_progressCheck->setAccessibleName(QStringLiteral("显示走势进度"));
    m_sideColumn->addWidget(m_progressCheck);
    connect(m_guideCheck, &QCheckBox::stateChanged, this, &BetWidget::onShowRegionStateChange);
    connect(m_progressCheck, &QCheckBox::stateChanged, this,
            &BetWidget::onShowRegionProgressStateChange);
    connect(m_trendLine, &QLineSeries::clicked, this, &BetWidget::onChartClick);
    connect(m_trendLine, &QLineSeries::hovered, this, &BetWidget::onChartMouseMove);
    // A provisional size, as the view has not been laid out yet; toggleWatch() sets the real
    // height. qMax() avoids a negative height for a view shorter than 60 pixels.
    m_progressBar->setFixedSize(15, qMax(0, m_chartView->height() - 60));
}

QString BetWidget::title(const DashboardContext &context) const
{
    return context.trendTitle;
}

// Hands over everything a dashboard knows in one call. An anonymous dashboard has no account, so
// that part is left out.
void BetWidget::setup(const DashboardContext &context)
{
    // The store before the platform: setting the platform asks the balance with its cookies.
    setUserID(context.userId);
    setCookieStore(context.cookies);
    setType(context.platform);
    if (!context.anonymous)
        setAccountInfo(context.account, context.nickname);
}

void BetWidget::setUserID(int uid)
{
    m_tracker->setUserID(uid);
}

void BetWidget::setCookieStore(const CookieSource &source)
{
    m_tracker->setCookieStore(source);
}

// Adapts the pictures, colours and wording to the platform. A number that names no platform leaves
// the look as it was, but it still reaches the tracker.
void BetWidget::setType(int type)
{
    const std::optional<Platform> platform = platformFromType(type);
    if (platform) {
        const PlatformInfo &info = platformInfo(*platform);
        m_progressTrack->setPixmap(QPixmap(info.progressTrack));
        m_progressTrack->setFixedWidth(info.progressTrackWidth);
        // Other platforms keep the colours given in buildLayout() and buildChart(). name() yields
        // the form #rrggbb, which style sheets accept, so one colour serves the bar, the titles,
        // the readings and the trend line.
        if (info.accentLabels) {
            const QColor accent = QColor(QRgb(info.chartColour));
            const QString colour = accent.name();
            m_progressBar->setStyleSheet(
                QStringLiteral("QProgressBar::chunk { background-color: %1;}").arg(colour));
            m_trendLine->setPen(QPen(QBrush(accent), 3, Qt::SolidLine));
            const QString title = QStringLiteral("color:%1;font:75 15px").arg(colour);
            m_periodLabel->setStyleSheet(title);
            m_goodsNameLabel->setStyleSheet(title);
            for (QLabel *label : {m_joinedLabel, m_remainingLabel, m_totalLabel})
                label->setStyleSheet(QStringLiteral("color:%1;").arg(colour));
        }
        m_bonusCheck->setText(QStringLiteral("使用") + info.bonusName);
    }
    m_progressBar->setFixedWidth(18);
    // Comes last because setting the platform makes the tracker ask for the balance, which needs
    // the cookies to be in place.
    m_tracker->setType(type);
}

void BetWidget::setAccountInfo(const QString &account, const QString &nickname)
{
    m_tracker->setAccountInfo(account, nickname);
}

// Only changes the edit; its textChanged signal informs the tracker. Setting the text it already
// holds emits nothing, so the tracker is not told again.
void BetWidget::setGoodsID(const QString &goodsId)
{
    m_goodsIdEdit->setText(goodsId);
}

// Starts or stops the watch and returns the tracker's answer. The bar is sized here, not when it
// is built, because only now does the chart view have its laid-out height; call it after the
// widget has been shown. A view shorter than the platform's inset gives a height of 0, not a
// negative one.
bool BetWidget::toggleWatch()
{
    m_progressBar->show();
    m_progressTrack->show();
    const std::optional<Platform> platform = m_tracker->platform();
    if (platform) {
        const PlatformInfo &info = platformInfo(*platform);
        m_progressBar->setFixedSize(18, qMax(0, m_chartView->height() - info.progressInset));
        m_progressBox->layout()->setContentsMargins(0, 6, 0, info.progressBottomMargin);
    }
    return m_tracker->toggleWatch();
}

// The button's version of toggleWatch(): the goods name is asked for only if the toggle returned
// true. Callers that use toggleWatch() directly send no such request.
void BetWidget::onWatch()
{
    if (toggleWatch())
        m_tracker->requestGoodsName();
}

void BetWidget::queryBalance()
{
    m_tracker->queryBalance();
}

// The argument is ignored; the reset is passed on whatever its value.
void BetWidget::resetNetwork(bool)
{
    m_tracker->resetNetwork();
}

// The counterpart of onAutoBetClick(), which disables the button while the dialog is open.
void BetWidget::enableAutoBetButton()
{
    m_autoBetButton->setEnabled(true);
}

void BetWidget::onGoodsListButtonClick()
{
    // A fresh dialog each time; closing only hides it, as a child of this window.
    auto *window = new GoodsListWindow(this);
    window->setType(m_tracker->type());
    window->setModal(true);
    window->show();
}

// A reference into the auto-buyer, not a copy: a change made through it applies to the next
// evaluation of the rules. It must not be kept longer than this widget.
AutoBetRules &BetWidget::autoBetRules()
{
    return m_autoBuyer->rules();
}

void BetWidget::onUpdateAutoBet()
{
    m_autoBuyer->onTick();
}

void BetWidget::replyBuyFinished(QNetworkReply *reply)
{
    m_purchaser->replyBuyFinished(reply);
}

// True is what onBuyClick() takes as the sign that an order went out; messages from the purchaser
// itself arrive through showToast().
bool BetWidget::startBuy(int quantity)
{
    return m_purchaser->startBuy(quantity);
}

void BetWidget::replyError(int code)
{
    qDebug() << "BetWidget::replyError" << code;
    // Ends the ticks, so no further requests follow from them after the failure.
    m_tracker->timer()->stop();
    m_watchButton->setText(QStringLiteral("监控"));
    showToast(QStringLiteral("网络连接出现问题，请关闭走势图窗口，重新打开。"));
}

void BetWidget::onBuyClick()
{
    // An empty or non-numeric id also converts to 0, so such a user is treated like one without a
    // sub-account and gets no purchase.
    if (m_tracker->userIdText().toInt() == 0) {
        showToast(QStringLiteral("此功能必须添加小号才能使用"));
        return;
    }
    if (startBuy(m_quantitySpin->text().toInt()))
        showToast(QStringLiteral("下单指令已发送"));
}

// Sets the verdict text and repaints the zone counts if they are out of date. It runs after every
// chart or zone change and when watching starts or stops, so the comparison with m_zonesAsked
// saves a repaint on most calls.
void BetWidget::showZoneVerdict()
{
    // Like the counts, the verdict shows only while watching.
    const bool watching = m_tracker->isWatching();
    m_zoneVerdictLabel->setText(
        watching ? ZoneSignificance::verdict(m_tracker->chart().significance) : QString());
    // Only the counts' box is painted again, and only when they change: this window's own
    // paint goes through the dashboard's translucent window and every control in the area.
    const std::array<int, 5> &zones = m_tracker->chart().zones;
    if (watching != m_zonesAsked.watching || zones != m_zonesAsked.zones) {
        // Remembers what the requested repaint will show. The watching flag belongs to it because
        // the counts disappear when the watch stops, even if the numbers stay the same.
        m_zonesAsked = {watching, zones};
        update(zoneArea());
    }
}

// The part of the window that depends on the zone counts. At a width of 986, k is 312: the box
// starts at x = 337 and is 312 wide, the last count's rectangle ends at 357 + 4 * 62 + 80 = 685,
// and together they cover 348 by 130 pixels. The offsets repeat those in paintEvent(); change both
// together, or old digits remain on screen.
QRect BetWidget::zoneArea() const
{
    const int k = zoneBoxWidth();
    // The middle box, and the counts' text rectangles, which reach past it.
    return QRect(k + 25, 10, k, 80).united(QRect(k + 45, 60, 4 * (k / 5) + 80, 80));
}

// Three equal boxes with 13 pixels before the first and 12 between them. At a width of 986 this
// gives 328 - 16 = 312, and the third box ends at 2 * 312 + 37 + 312 = 973, leaving 13 on the
// right.
int BetWidget::zoneBoxWidth() const
{
    return width() / 3 - 16;
}

// The window has no parent, so it stands by itself and several can be open for comparison; closing
// one deletes it. It is given the rules and known periods as they are at this moment.
void BetWidget::openBacktest()
{
    auto *window = new BacktestWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setData(m_autoBuyer->rules(), m_tracker->knownPeriods());
    window->show();
}

void BetWidget::onAutoBetClick()
{
    if (m_tracker->userIdText().toInt() == 0) {
        showToast(QStringLiteral("此功能必须添加小号才能使用"));
        return;
    }
    // Prevents a second dialog over the same rules. The button comes back through
    // enableAutoBetButton() once the dialog is dismissed.
    m_autoBetButton->setEnabled(false);
    auto *window = new AutoBetWindow(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Gives the dialog this window's buyer to edit, and the button to enable again afterwards.
    window->setBetWidget(this);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
}

void BetWidget::checkWin(const QString &winner, const QString &period)
{
    m_tracker->checkWin(winner, period);
}

// Every message gets a toast of its own, so a new one does not replace the text of one still
// showing.
void BetWidget::showToast(const QString &text)
{
    auto *toast = new ToastWidget(this);
    toast->showMessage(text);
}

void BetWidget::onWon(const QString &period)
{
    // The goods name label's markup, around the name it holds escaped.
    auto *toast = new ToastWidget(this);
    // Both values go into a single arg() call, which fills the two places at once, so a name
    // containing something like %1 is left alone. Rich text is needed because the label's text
    // includes its tags; the period has no markup yet and is escaped here.
    toast->showMessage(QStringLiteral("恭喜，您中了第%1期 %2")
                           .arg(period.toHtmlEscaped(), m_goodsNameLabel->text()),
                       Qt::RichText);
    if (!m_audioOn || !QFile::exists(kWinSound))
        return;
    // The player (and the media back end behind it) is made for the first sound only.
    if (!m_player)
        m_player = new QMediaPlayer(this);
    // The relative name is made absolute for the file URL. Setting the media each time makes a
    // second win play from the beginning.
    m_player->setMedia(QUrl::fromLocalFile(QFileInfo(kWinSound).absoluteFilePath()));
    m_player->play();
}

// Brings every label, button and bar in line with the tracker's display after each change. The
// last texts are kept in m_shown, and the bands move only when a sold count is known.
void BetWidget::showDisplay()
{
    const TrendDisplay &shown = m_tracker->display();
    // The markup of a label is made again only when its value changed: most replies change
    // one or two of them.
    const auto show = [](QLabel *label, const QString &value, QString &was, const char *tag) {
        // was refers to the matching field of m_shown, so the comparison and the update below work
        // on the stored copy. An empty first value needs no work, as the labels start out with
        // empty tags.
        if (value == was)
            return;
        was = value;
        // The tag goes into both ends and the escaped value between them: 123 becomes <b>123</b>.
        label->setText(
            QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), value.toHtmlEscaped()));
    };
    show(m_periodLabel, shown.periodTitle, m_shown.periodTitle, "b");
    show(m_goodsNameLabel, shown.goodsName, m_shown.goodsName, "a");
    show(m_joinedLabel, shown.joined, m_shown.joined, "b");
    show(m_remainingLabel, shown.remaining, m_shown.remaining, "b");
    show(m_totalLabel, shown.total, m_shown.total, "b");
    // Set as it comes, without escaping, in a label that reads rich text; the tracker therefore
    // has to escape platform values inside the status.
    m_statusLabel->setText(shown.status);
    m_balanceLabel->setText(shown.balance);
    // The display alone is not enough: a change that arrives after the watch has stopped must not
    // enable the button again.
    m_buyButton->setEnabled(shown.buyEnabled && m_tracker->isWatching());
    m_autoBetButton->setEnabled(shown.autoBuyEnabled);
    setProgress(m_progressBar, shown.progressMaximum, shown.progressValue);
    // A negative number stands for no sold count; the bands then stay where they were.
    if (shown.bandSold >= 0)
        moveBands(shown.bandSold);
}

// With 123 sold and a quantity of 9, the guide band runs from 123 to 132 and the progress band
// from 0 to 123. The quantity is read only here, so a change in the spin box shows at the next
// display change that carries a sold count.
void BetWidget::moveBands(int sold)
{
    setBoundary(m_guideLow, sold);
    setBoundary(m_guideHigh, sold + m_quantitySpin->value());
    setBoundary(m_progressHigh, sold);
    setBoundary(m_progressLow, 0);
}

void BetWidget::showChart()
{
    const TrendChart &chart = m_tracker->chart();
    QStringList labels;
    QVector<QPointF> points;
    for (const TrendPoint &point : chart.points) {
        labels << point.label;
        // x is the point's place on the category axis and also its index in the list, which
        // onChartClick() relies on.
        points << QPointF(point.x, point.luckyPos);
    }
    // Most replies list the periods the chart shows already: laying out the axes again and
    // painting the window at once (for each of many dashboards, every second) would hold
    // the GUI thread for nothing.
    const bool samePoints = points == m_trendLine->pointsVector();
    const bool sameLabels = labels == m_categoryAxis->categories();
    // qFuzzyCompare() does not work when one side is 0, so both are raised by 1; the minimum is
    // compared with 0 by the function meant for that. This also recognises the empty 0 to 0 range
    // set at the start.
    const bool sameRange = qFuzzyCompare(m_valueAxis->max() + 1, chart.axisMaximum + 1.0) &&
                           qFuzzyIsNull(m_valueAxis->min());
    if (samePoints && sameLabels && sameRange)
        return;
    // Each part is updated only if it differs, and replace() swaps all points with one signal
    // instead of one for every point.
    if (!samePoints)
        m_trendLine->replace(points);
    if (!sameLabels)
        m_categoryAxis->setCategories(labels);
    if (!sameRange) {
        // The tick count follows the new maximum, so a small range does not show the same whole
        // number twice.
        m_valueAxis->setTickCount(valueAxisTicks(chart.axisMaximum));
        m_valueAxis->setRange(0, chart.axisMaximum);
    }
    // On platforms marked chartRelabels, switching the point labels off and on makes the chart
    // redo them for the new points before the view is painted.
    if (m_tracker->platform() && platformInfo(*m_tracker->platform()).chartRelabels) {
        m_trendLine->setPointLabelsVisible(false);
        m_chart->update(m_chartView->rect());
        m_trendLine->setPointLabelsVisible(true);
        m_chartView->update();
    } else {
        m_chart->setCacheMode(QGraphicsItem::NoCache);
        m_chart->update(m_chartView->rect());
    }
}

// The click arrives in the series' own coordinates, so its X rounds to the index of the nearest
// point: 3.2 means entry 3.
void BetWidget::onChartClick(const QPointF &point)
{
    const int index = qRound(point.x());
    const QVector<TrendPoint> &points = m_tracker->chart().points;
    // Guards against a click that rounds to a place beside the list, and against an empty list.
    if (index < 0 || index >= points.size())
        return;
    const TrendPoint &at = points.at(index);
    // An empty count marks a period whose result is still being drawn, so there is no winner to
    // name yet.
    if (at.buyCount.isEmpty())
        showToast(QStringLiteral("第%1期正在开奖").arg(at.period));
    else
        showToast(
            QStringLiteral("第%1期中奖者：%2（购买%3次）").arg(at.period, at.winner, at.buyCount));
}

void BetWidget::onChartMouseMove(const QPointF &, bool state)
{
    qDebug() << "BetWidget::onChartMouseMove" << state;
    // state is true when the pointer comes onto the line and false when it leaves; the hand shows
    // that a point can be clicked.
    m_chartView->setCursor(state ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void BetWidget::onShowRegionStateChange(int state)
{
    // Zero is the unchecked state. Only the visibility changes here: moveBands() keeps moving the
    // band while it is hidden, so it appears in the right place.
    m_guideBand->setVisible(state != 0);
}

void BetWidget::onShowRegionProgressStateChange(int state)
{
    m_progressBand->setVisible(state != 0);
}

// Replaces the line of the previous purchase. The text is worked out from the given times alone,
// so it can be shown without a purchase having run.
void BetWidget::showLatency(const PurchaseTimes &times)
{
    m_latencyLabel->setText(times.latencyLine());
}

// Draws the three white boxes and, in the middle one, the zone names, counts and dividing lines.
// The boxes, texts and lines are placed by the fixed offsets that zoneArea() repeats.
void BetWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const int k = zoneBoxWidth();
    painter.drawRect(13, 10, k, 80);
    painter.drawRect(k + 25, 10, k, 80);
    painter.drawRect(2 * k + 37, 10, k, 80);

    // Width of one zone's column, rounded down: 312 / 5 = 62. Names and counts start at the same X
    // in each column, the counts 30 pixels lower.
    const int s = k / 5;
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    for (int i = 0; i < 5; ++i)
        painter.drawText(QRect(k + 45 + i * s, 30, 80, 80), kZoneNames.at(i));

    // The counts take the platform's chart colour, or the default while no platform is set.
    const QColor colour = m_tracker->platform()
                              ? QColor(QRgb(platformInfo(*m_tracker->platform()).chartColour))
                              : kUnsetPlatformColour;
    painter.setPen(colour);
    painter.setBrush(colour);
    painter.setFont(QFont(QStringLiteral("微软雅黑"), 10, 75));
    // The same condition as for the verdict text, so counts and verdict appear and disappear
    // together.
    if (m_tracker->isWatching()) {
        const std::array<int, 5> &zones = m_tracker->chart().zones;
        for (int i = 0; i < 5; ++i)
            painter.drawText(QRect(k + 45 + i * s, 60, 80, 80),
                             QStringLiteral("%1 次").arg(zones[size_t(i)]));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(237, 237, 237));
    // Four lines, one pixel wide, between the five columns; at a width of 986 they stand at x =
    // 399, 461, 523 and 585.
    for (int j = 1; j <= 4; ++j)
        painter.drawRect(k + 25 + j * s, 20, 1, 60);
}
