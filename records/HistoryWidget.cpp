/*
 * Lists the recent draws of one goods item and passes the finished ones to a store. A click on the
 * button clears the table and sends one request built by RecordsProtocol; the answer comes back
 * through the network manager's finished signal, is decoded into rows, shown in the table and
 * handed to keepDraws. setType has to set a known platform first, since the request, the decoding
 * and the storing depend on it. The store is optional and not owned.
 */
#include "records/HistoryWidget.h"

#include "accounts/Platform.h"
#include "accounts/PlatformSession.h"
#include "records/RecordTable.h"
#include "records/RecordsProtocol.h"
#include "shell/core/LogMask.h"
#include "shell/core/NetworkManager.h"
#include "shell/core/ReplyDecoding.h"
#include "trend/LedgerStore.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTableWidget>
#include <QUrlQuery>

HistoryWidget::HistoryWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("historyTab"));
    m_goodsIdEdit = new QLineEdit(this);
    m_goodsIdEdit->setFixedSize(120, 25);
    m_periodCombo = new QComboBox(this);
    m_periodCombo->setFixedSize(120, 25);
    // The number itself travels as item data, which onWatchClick reads back for the request; the
    // caption is for display only.
    for (int n : {10, 20, 30})
        m_periodCombo->addItem(QStringLiteral("最近%1期").arg(n), n);
    m_watchButton = new QPushButton(QStringLiteral("监控"), this);
    m_watchButton->setFixedSize(80, 25);
    m_table = RecordTable::create(this, 5);
    RecordTable::setHeaders(m_table, {QStringLiteral("期号"), QStringLiteral("中奖人"),
                                      QStringLiteral("购买次数"), QStringLiteral("幸运号码"),
                                      QStringLiteral("中奖位置")});
    m_table->setColumnWidth(1, 530);

    QHBoxLayout *top = RecordTable::topRow();
    auto *goodsIdCaption = new QLabel(QStringLiteral("商品ID："), this);
    goodsIdCaption->setBuddy(m_goodsIdEdit);
    top->addWidget(goodsIdCaption);
    top->addWidget(m_goodsIdEdit);
    top->addSpacing(15);
    auto *periodCaption = new QLabel(QStringLiteral("期数："), this);
    periodCaption->setBuddy(m_periodCombo);
    top->addWidget(periodCaption);
    top->addWidget(m_periodCombo);
    top->addWidget(m_watchButton);
    RecordTable::layOut(this, top, {m_table});

    m_manager = new Net::Manager(Net::BodyKind::Json, this);
    connect(m_manager, &QNetworkAccessManager::finished, this, &HistoryWidget::replyFinished);
    connect(m_watchButton, &QPushButton::clicked, this, &HistoryWidget::onWatchClick);
}

HistoryWidget::~HistoryWidget()
{
    qDebug() << "HistoryWidget::~HistoryWidget()";
}

QString HistoryWidget::tabTitle(const DashboardContext &)
{
    return QStringLiteral("历史开奖");
}

QString HistoryWidget::title(const DashboardContext &context) const
{
    return tabTitle(context);
}

void HistoryWidget::setup(const DashboardContext &context)
{
    setType(context.platform);
}

// A number that platformFromType does not know leaves m_platform empty: type() then returns 0 and
// a click only empties the table. A known one also clears the goods ID, so an ID typed for the
// previous platform is not carried over.
void HistoryWidget::setType(int type)
{
    m_platform = platformFromType(type);
    if (m_platform)
        m_goodsIdEdit->clear();
}

void HistoryWidget::onWatchClick()
{
    // showDraws only appends, so the old rows have to go before the new answer arrives.
    m_table->setRowCount(0);
    if (!m_platform)
        return;
    const QNetworkRequest request = RecordsProtocol::historyRequest(
        *m_platform, m_goodsIdEdit->text(), m_periodCombo->currentData().toInt());
    qDebug().noquote() << LogMask::urlForLog(request.url());
    m_manager->get(request);
}

void HistoryWidget::replyFinished(QNetworkReply *reply)
{
    // Deletion waits for the event loop, so the reply stays readable throughout this method and
    // each early return below still frees it.
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    qDebug().noquote() << Reply::forLog(body);
    QJsonParseError error;
    // This parse serves the log's error text alone; readHistory is given the raw body.
    QJsonDocument::fromJson(body, &error);
    qDebug().noquote() << error.errorString();
    if (!m_platform)
        return;
    const RecordsProtocol::HistoryReply history = RecordsProtocol::readHistory(*m_platform, body);
    if (!history.parsed)
        return;
    // A body that could not be parsed ends silently above, while one that parsed but carries no
    // lists gets a message to the user.
    if (!history.hasLists) {
        RecordTable::toast(this, QStringLiteral("没有此商品ID相关的数据"));
        return;
    }
    showDraws(history.rows);
    // The goods the list was asked for, whatever the field holds by now.
    keepDraws(QUrlQuery(reply->url()).queryItemValue(platformInfo(*m_platform).goodsIdParam),
              history.rows);
}

void HistoryWidget::setPeriodStore(LedgerStore *store)
{
    m_periodStore = store;
}

void HistoryWidget::keepDraws(const QString &goodsId,
                              const QVector<RecordsProtocol::DrawRow> &draws)
{
    if (!m_periodStore || goodsId.isEmpty())
        return;
    QVector<Backtest::DrawnPeriod> drawn;
    for (const RecordsProtocol::DrawRow &draw : draws) {
        // A pending draw has no result to keep yet. For the others, toInt turns a position that is
        // not a number into 0.
        if (!draw.pending)
            drawn.append({draw.period, draw.total, draw.position.toInt(), 0});
    }
    // The store's own thread writes them; it leaves out what is not a drawn period.
    m_periodStore->addDrawnPeriods(type(), goodsId, drawn);
}

void HistoryWidget::showDraws(const QVector<RecordsProtocol::DrawRow> &draws)
{
    for (const RecordsProtocol::DrawRow &draw : draws)
        RecordTable::appendRow(
            m_table, {draw.period, draw.winner, draw.buyCount, draw.luckyCode, draw.position},
            draw.pending ? QColor(Qt::red) : QColor());
}
