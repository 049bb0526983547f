/*
 * Shows a platform's ranking of winners in a four-column table. setType() fills the order choices
 * with the platform's own request values, onWatchClick() empties the table and sends the chosen
 * order and period, and replyFinished() hands a usable answer to showRanking(). That method fills
 * the table and m_linkIds side by side, so a clicked row number finds its winner's link. Without a
 * platform no request goes out and no page opens.
 */
#include "records/RankingWidget.h"

#include "accounts/Platform.h"
#include "accounts/PlatformSession.h"
#include "records/RecordTable.h"
#include "records/RecordsProtocol.h"
#include "shell/chrome/ExternalLink.h"
#include "shell/core/HttpConventions.h"
#include "shell/core/LogMask.h"
#include "shell/core/NetworkManager.h"
#include "shell/core/ReplyDecoding.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>

namespace {

// A medal's Qt resource path and the text colour of the rank cell it decorates.
struct Medal
{
    const char *picture;
    QColor colour;
};

// Indexed by table row, best first. The bound of 3 in showRanking() must match the number of
// entries.
const Medal kMedals[] = {
    {":/ad/rank1", QColor(Qt::red)},
    {":/ad/rank2", QColor(Qt::blue)},
    {":/ad/rank3", QColor(141, 75, 187)},
};

} // namespace

RankingWidget::RankingWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rankingTab"));
    m_orderCombo = new QComboBox(this);
    m_orderCombo->setFixedSize(120, 25);
    m_periodCombo = new QComboBox(this);
    m_periodCombo->setFixedSize(120, 25);
    // The caption is for the user; the item data is the value that onWatchClick() puts into the
    // request.
    m_periodCombo->addItem(QStringLiteral("今天"), QStringLiteral("lastday"));
    m_periodCombo->addItem(QStringLiteral("最近一周"), QStringLiteral("lastweek"));
    m_periodCombo->addItem(QStringLiteral("最近一个月"), QStringLiteral("lastmonth"));
    m_watchButton = new QPushButton(QStringLiteral("查询"), this);
    m_watchButton->setFixedSize(80, 25);
    m_table = RecordTable::create(this, 4);
    RecordTable::setHeaders(m_table, {QStringLiteral("名次"), QStringLiteral("中奖人"),
                                      QStringLiteral("累计获奖次数"), QStringLiteral("奖品价值")});
    m_table->setColumnWidth(1, 280);
    m_table->setColumnWidth(2, 200);
    m_table->setColumnWidth(3, 200);
    m_table->verticalHeader()->hide();

    QHBoxLayout *top = RecordTable::topRow();
    top->addWidget(new QLabel(QStringLiteral("排序方式："), this));
    top->addWidget(m_orderCombo);
    top->addSpacing(15);
    top->addWidget(new QLabel(QStringLiteral("时间："), this));
    top->addWidget(m_periodCombo);
    top->addWidget(m_watchButton);
    RecordTable::layOut(this, top, {m_table});

    m_manager = new Net::Manager(Net::BodyKind::Json, this);
    connect(m_manager, &QNetworkAccessManager::finished, this, &RankingWidget::replyFinished);
    connect(m_watchButton, &QPushButton::clicked, this, &RankingWidget::onWatchClick);
    connect(m_table, &QTableWidget::cellClicked, this, &RankingWidget::onTableCellClick);
}

RankingWidget::~RankingWidget()
{
    qDebug() << "RankingWidget::~RankingWidget()";
}

QString RankingWidget::tabTitle(const DashboardContext &)
{
    return QStringLiteral("排行榜");
}

QString RankingWidget::title(const DashboardContext &context) const
{
    return tabTitle(context);
}

// Only the platform is taken from the context: the ranking request needs no user id, token or
// cookie source.
void RankingWidget::setup(const DashboardContext &context)
{
    setType(context.platform);
}

// Clearing first keeps a second call from doubling the entries. An unknown type leaves the order
// box empty, and m_platform then stops requests and clicks.
void RankingWidget::setType(int type)
{
    m_platform = platformFromType(type);
    m_orderCombo->clear();
    if (!m_platform)
        return;
    const QString &prefix = platformInfo(*m_platform).rankingPrefix;
    // The order value is the platform's prefix joined to a common ending. The first item added to
    // an empty combo box becomes current, so prize value is the default order.
    m_orderCombo->addItem(QStringLiteral("按奖品价值"), prefix + QStringLiteral("luckyamount"));
    m_orderCombo->addItem(QStringLiteral("按中奖次数"), prefix + QStringLiteral("luckytimes"));
}

void RankingWidget::onWatchClick()
{
    // Old rows go at once, even without a platform, so they are not taken for the answer to the
    // new choice. If the answer is unusable, the table stays empty.
    m_table->setRowCount(0);
    if (!m_platform)
        return;
    const QNetworkRequest request =
        RecordsProtocol::rankingRequest(*m_platform, m_orderCombo->currentData().toString(),
                                        m_periodCombo->currentData().toString());
    qDebug().noquote() << LogMask::urlForLog(request.url());
    m_manager->get(request);
}

void RankingWidget::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    qDebug().noquote() << Reply::forLog(body);
    QJsonParseError error;
    // Parsed only to log the parse error; the document is dropped and readRanking() works from the
    // raw body.
    QJsonDocument::fromJson(body, &error);
    qDebug().noquote() << error.errorString();
    if (!m_platform)
        return;
    const RecordsProtocol::RankingReply ranking = RecordsProtocol::readRanking(*m_platform, body);
    if (!ranking.usable)
        return;
    qDebug() << ranking.rows.size();
    showRanking(ranking.rows);
}

// Rows are appended to the table while the link list starts anew, so the table must be empty on
// entry, as onWatchClick() leaves it. Only then does link n belong to row n.
void RankingWidget::showRanking(const QVector<RecordsProtocol::RankRow> &rows)
{
    m_linkIds.clear();
    for (const RecordsProtocol::RankRow &rank : rows) {
        // %L1 writes numbers with the default locale's separators: 1234 reads 1,234 in an English
        // locale.
        RecordTable::appendRow(m_table, {QString::number(rank.top), rank.winner,
                                         QStringLiteral("%L1").arg(rank.luckyTimes),
                                         QStringLiteral("%L1").arg(rank.luckyAmount)});
        // appendRow() puts the new row last, so its index is the count less one: with 3 rows it is
        // 2, the last to get a medal.
        const int row = m_table->rowCount() - 1;
        // Centred for every row, though it shows mainly from the fourth on, where no medal lies
        // over the cell.
        m_table->item(row, 0)->setTextAlignment(Qt::AlignCenter);
        m_linkIds << rank.linkId;
        // Medals follow the row position, not the "top" value.
        if (row < 3) {
            // The table takes ownership of the label in setCellWidget(). Scaled contents fit a
            // picture of whatever size to the 25 by 25 label.
            auto *medal = new QLabel(m_table);
            medal->setFixedSize(25, 25);
            medal->setScaledContents(true);
            medal->setPixmap(QPixmap(QLatin1String(kMedals[row].picture)));
            m_table->setCellWidget(row, 0, medal);
            // The item stays beneath the medal with its rank text, which gets the medal's colour;
            // the row's other cells keep theirs.
            m_table->item(row, 0)->setForeground(kMedals[row].colour);
        }
    }
}

void RankingWidget::onTableCellClick(int row, int)
{
    // value() gives an empty string for a row without a link, where at() or [] would need a valid
    // index.
    const QString linkId = m_linkIds.value(row);
    qDebug().noquote() << linkId;
    if (!m_platform)
        return;
    ExternalLink::open(Http::toUrl(RecordsProtocol::rankingHomeUrl(*m_platform, linkId)),
                       platformInfo(*m_platform).party);
}
