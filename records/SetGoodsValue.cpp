#include "records/SetGoodsValue.h"

#include "records/ProfitLedger.h"
#include "records/RecordsProtocol.h"
#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "shell/core/LogMask.h"
#include "shell/core/ReplyDecoding.h"
#include "shell/messages/ToastWidget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

SetGoodsValue::SetGoodsValue(QWidget *parent) : DropShadowWidget(parent)
{
    setFixedSize(300, 220);
    m_titleWidget = new TitleWidget(this);
    m_titleWidget->setButtonStyle(2);
    m_promptLabel = new QLabel(this);
    m_promptLabel->setFixedSize(200, 50);
    m_promptLabel->setWordWrap(true);
    m_priceEdit = new QLineEdit(this);
    m_priceEdit->setFixedSize(160, 35);
    m_priceEdit->setAccessibleName(QStringLiteral("售价"));
    m_priceEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), m_priceEdit));
    m_submitButton = new QPushButton(QStringLiteral("提交"), this);
    m_submitButton->setObjectName(QStringLiteral("greenButton"));
    m_submitButton->setFixedSize(200, 40);

    auto *content = new QVBoxLayout;
    content->addWidget(m_promptLabel, 0, Qt::AlignHCenter);
    content->addSpacing(10);
    content->addWidget(m_priceEdit, 0, Qt::AlignHCenter);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_submitButton);
    buttonRow->addStretch();
    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("m_MainLayout"));
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(m_titleWidget);
    mainLayout->addSpacing(10);
    mainLayout->addLayout(content);
    mainLayout->addStretch();
    mainLayout->addLayout(buttonRow);
    mainLayout->addStretch();
    mainLayout->setSpacing(0);
    m_priceEdit->setFocus();

    m_manager = new QNetworkAccessManager(this);
    connect(m_manager, &QNetworkAccessManager::finished, this, &SetGoodsValue::replyFinished);
    connect(m_submitButton, &QPushButton::clicked, this, &SetGoodsValue::onSubmitButtonClick);
    connect(m_titleWidget->closeButton(), &QPushButton::clicked, this,
            &SetGoodsValue::exitMainWindow);
}

SetGoodsValue::~SetGoodsValue()
{
    qDebug() << "SetGoodsValue::~SetGoodsValue()";
}

void SetGoodsValue::setToken(const QString &token)
{
    m_token = token;
    LogMask::registerSecret(token);
}

void SetGoodsValue::setGoodsName(const QString &name)
{
    m_promptLabel->setText(QStringLiteral("请输入【%1】的出售价格").arg(name));
}

void SetGoodsValue::setType(int type)
{
    m_type = type;
}

void SetGoodsValue::setGoodsId(int id)
{
    m_goodsId = id;
}

void SetGoodsValue::setPriceTable(const QJsonObject &table)
{
    m_priceTable = table;
}

void SetGoodsValue::onSubmitButtonClick()
{
    const QString text = m_priceEdit->text();
    if (text.isEmpty())
        return;
    // The field takes digits only, but a pasted or absurd amount must not reach the store.
    const PriceCheck check = checkSalePrice(text);
    if (!check.ok) {
        auto *toast = new ToastWidget(this);
        toast->showMessage(check.message);
        return;
    }
    m_priceTable = withSalePrice(m_priceTable, m_goodsId, check.value);
    const QByteArray body = RecordsProtocol::salePriceWriteBody(m_type, m_token, m_priceTable);
    qDebug().noquote() << LogMask::mask(QString::fromUtf8(body));
    m_manager->post(RecordsProtocol::salePriceRequest(), body);
    // The tab values the goods with the new price now; the store answers later.
    emit priceTableChanged(m_priceTable);
}

void SetGoodsValue::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    qDebug().noquote() << Reply::text(body);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    qDebug().noquote() << error.errorString();
    if (error.error != QJsonParseError::NoError)
        return;
    auto *toast = new ToastWidget(this);
    toast->showMessage(document.object().value(QStringLiteral("info")).toString());
    close();
}

void SetGoodsValue::exitMainWindow()
{
    close();
}

void SetGoodsValue::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintShadow(painter);
    paintTitleStrip(painter, QColor(232, 86, 29));
}
