/*
 * Fills one table from two sources, the stored history of a platform and the reply to a name
 * search, and hands the picked row back to the trend window. setType has to come first: the
 * search, the reply handling, the history and the title colour depend on the platform it stores. A
 * search runs asynchronously, from onQueryButtonClick through the manager's finished signal to
 * replyFinished. A pick takes effect at the press of a cell, so closing the dialog carries no
 * result of its own.
 */
#include "trend/GoodsListWindow.h"

#include "accounts/Platform.h"
#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "shell/core/LogMask.h"
#include "shell/core/NetworkManager.h"
#include "shell/core/ReplyDecoding.h"
#include "trend/BetWidget.h"
#include "trend/GoodsSearch.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

GoodsListWindow::GoodsListWindow(BetWidget *parent) : DropShadowWidget(parent), m_trend(parent)
{
    setFixedSize(500, 400);
    m_titleWidget = new TitleWidget(this);
    m_titleWidget->setButtonStyle(2);
    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setAccessibleName(QStringLiteral("商品名称"));
    m_searchEdit->setFixedHeight(25);
    m_searchEdit->setPlaceholderText(QStringLiteral("请输入商品名称"));
    m_queryButton = new QPushButton(QStringLiteral("查询"), this);
    m_queryButton->setObjectName(QStringLiteral("greenButton"));
    m_queryButton->setFixedSize(80, 25);
    m_table = new QTableWidget(0, 2, this);
    m_table->horizontalHeader()->setStyleSheet(QStringLiteral("border: 1px solid lightgray;"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(18, 0, 18, 10);
    searchRow->addWidget(m_searchEdit);
    searchRow->addSpacing(10);
    searchRow->addWidget(m_queryButton);
    auto *tableArea = new QHBoxLayout;
    tableArea->setContentsMargins(18, 0, 18, 18);
    tableArea->addWidget(m_table);
    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("m_MainLayout"));
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(18);
    mainLayout->addWidget(m_titleWidget);
    mainLayout->addSpacing(10);
    mainLayout->addLayout(searchRow);
    mainLayout->addLayout(tableArea);
    m_searchEdit->setFocus();

    // The manager is a child of the dialog and owns its replies, so a search still under way ends
    // with the dialog.
    m_manager = new Net::Manager(Net::BodyKind::Json, this);
    connect(m_manager, &QNetworkAccessManager::finished, this, &GoodsListWindow::replyFinished);
    connect(m_queryButton, &QPushButton::clicked, this, &GoodsListWindow::onQueryButtonClick);
    connect(m_searchEdit, &QLineEdit::returnPressed, this, &GoodsListWindow::onQueryButtonClick);
    // Pressing already picks the row, before the mouse button is released; a double click picks it
    // again and closes.
    connect(m_table, &QTableWidget::cellPressed, this, &GoodsListWindow::onTableCellClick);
    connect(m_table, &QTableWidget::cellClicked, this, &GoodsListWindow::onTableCellClick);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &GoodsListWindow::onTableCellDbClick);
    connect(m_titleWidget->closeButton(), &QPushButton::clicked, this,
            &GoodsListWindow::exitMainWindow);
}

GoodsListWindow::~GoodsListWindow()
{
    qDebug() << "GoodsListWindow::~GoodsListWindow()";
}

void GoodsListWindow::setType(int type)
{
    m_platform = platformFromType(type);
    m_table->setHorizontalHeaderLabels({QStringLiteral("商品ID"), QStringLiteral("商品名称")});
    m_table->setColumnWidth(0, 80);
    // The two columns take 420 of the 464 pixels between the side margins (500 - 2 * 18), which
    // leaves 44 for the row numbers and a scroll bar.
    m_table->setColumnWidth(1, 340);
    // Clearing first makes a repeated call replace the rows instead of adding a second history
    // below them.
    m_table->setRowCount(0);
    if (!m_platform)
        return;
    for (const GoodsSearch::Goods &goods : GoodsSearch::loadHistory(*m_platform))
        appendRow(goods.id, goods.name);
}

void GoodsListWindow::appendRow(const QString &id, const QString &name)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_table->setItem(row, 0, new QTableWidgetItem(id));
    m_table->setItem(row, 1, new QTableWidgetItem(name));
}

void GoodsListWindow::onQueryButtonClick()
{
    // The table is emptied here because replyFinished only appends; the earlier rows are gone even
    // when the search brings nothing.
    m_table->setRowCount(0);
    if (!m_platform)
        return;
    const QNetworkRequest request = GoodsSearch::searchRequest(*m_platform, m_searchEdit->text());
    qDebug().noquote() << "url:" << LogMask::mask(request.url().toString(QUrl::FullyEncoded));
    m_manager->get(request);
}

void GoodsListWindow::replyFinished(QNetworkReply *reply)
{
    // The manager leaves finished replies to the receiver; deleteLater keeps this one valid until
    // the slot has returned.
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    qDebug().noquote() << Reply::forLog(body);
    if (!m_platform)
        return;
    const GoodsSearch::SearchReply search = GoodsSearch::readSearch(*m_platform, body);
    qDebug().noquote() << search.parserError;
    // Failed transfers come here too: an empty or non-JSON body is not usable, and the table stays
    // as it was.
    if (!search.usable)
        return;
    qDebug() << search.goods.size();
    for (const GoodsSearch::Goods &goods : search.goods) {
        qDebug().noquote() << goods.id << goods.name;
        appendRow(goods.id, goods.name);
    }
}

void GoodsListWindow::onTableCellClick(int row, int)
{
    const QTableWidgetItem *id = m_table->item(row, 0);
    const QTableWidgetItem *name = m_table->item(row, 1);
    if (!id)
        return;
    if (m_trend)
        m_trend->setGoodsID(id->text());
    // Pressed and clicked both come here; the history keeps an entry once.
    if (m_platform)
        GoodsSearch::addToHistory(*m_platform, {id->text(), name ? name->text() : QString()});
}

void GoodsListWindow::onTableCellDbClick(int row, int column)
{
    onTableCellClick(row, column);
    // The pick has already reached the trend window; accept only ends the dialog.
    accept();
}

void GoodsListWindow::exitMainWindow()
{
    accept();
}

void GoodsListWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintShadow(painter);
    // A QColor built from a QRgb ignores the alpha bits, so the strip is opaque whatever they
    // hold.
    paintTitleStrip(painter, m_platform ? QColor(QRgb(platformInfo(*m_platform).titleColour))
                                        : QColor(Qt::gray));
}
