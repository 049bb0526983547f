#include "records/SetGoodsValue.h"

#include "records/ProfitLedger.h"
#include "records/RecordsProtocol.h"
#include "shell/chrome/PushButton.h"
#include "shell/chrome/TitleWidget.h"
#include "shell/core/LogMask.h"
#include "shell/core/NetworkManager.h"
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

const QString SetGoodsValue::kReadFailed =
    QStringLiteral("未能读取已保存的出售价格，本次未保存，请稍后再试");

SetGoodsValue::SetGoodsValue(QWidget *parent) : DropShadowWidget(parent)
{
    setFixedSize(300, 220);
    m_titleWidget = new TitleWidget(this);
    m_titleWidget->setButtonStyle(2);
    m_promptLabel = new QLabel(this);
    m_promptLabel->setTextFormat(Qt::PlainText); // holds the goods name
    m_promptLabel->setFixedSize(200, 50);
    m_promptLabel->setWordWrap(true);
    m_priceEdit = new QLineEdit(this);
    m_priceEdit->setFixedSize(160, 35);
    m_priceEdit->setAccessibleName(QStringLiteral("售价"));
    // The pattern also accepts an empty field, which onSubmitButtonClick() ignores; it sets no
    // upper limit, so the amount is judged by checkSalePrice().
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

    // As a child of the dialog the manager is destroyed with it, so no reply can reach the slot
    // after the dialog is gone.
    m_manager = new Net::Manager(Net::BodyKind::Json, this);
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
    // Registered as soon as it is known, because the submit handler logs a body that contains the
    // token and relies on LogMask to hide it.
    LogMask::registerSecret(token);
}

void SetGoodsValue::setGoodsName(const QString &name)
{
    m_promptLabel->setText(QStringLiteral("请输入【%1】的出售价格").arg(name));
}

void SetGoodsValue::setType(int type)
{
    // m_platform can be empty after this; a submit then ends without sending anything.
    m_platform = platformFromType(type);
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
    // m_readReply doubles as the busy mark: while a read is under way a further submit is dropped,
    // so m_newPrice cannot change before writeOver() uses it.
    if (text.isEmpty() || m_readReply)
        return;
    // The field takes digits only, but a pasted or absurd amount must not reach the store.
    const PriceCheck check = checkSalePrice(text);
    if (!check.ok) {
        auto *toast = new ToastWidget(this);
        toast->showMessage(check.message);
        return;
    }
    // The store is per platform: without one there is nothing to write to.
    if (!m_platform)
        return;
    // The price is kept apart from the field, which stays editable during the read; what gets
    // written is the amount that was submitted.
    m_newPrice = check.value;
    m_submitButton->setEnabled(false);
    const QByteArray body = RecordsProtocol::salePriceReadBody(*m_platform, m_token);
    qDebug().noquote() << LogMask::mask(QString::fromUtf8(body));
    m_readReply = m_manager->post(RecordsProtocol::salePriceRequest(), body);
}

void SetGoodsValue::writeOver(QNetworkReply *read)
{
    m_submitButton->setEnabled(true);
    const QByteArray answer = read->readAll();
    qDebug().noquote() << "act=rec:" << Reply::forLog(answer);
    const RecordsProtocol::SalePrices stored = read->error() == QNetworkReply::NoError
                                                   ? RecordsProtocol::readSalePrices(answer)
                                                   : RecordsProtocol::SalePrices();
    // Writing a table the store did not give would replace every price kept there.
    if (!stored.hasTable) {
        auto *toast = new ToastWidget(this);
        toast->showMessage(kReadFailed);
        return;
    }
    if (!m_platform)
        return;
    m_priceTable = withSalePrice(stored.table, m_goodsId, m_newPrice);
    const QByteArray body = RecordsProtocol::salePriceWriteBody(*m_platform, m_token, m_priceTable);
    qDebug().noquote() << Reply::forLog(body);
    m_manager->post(RecordsProtocol::salePriceRequest(), body);
    // The tab values the goods with the new price now; the store answers later.
    emit priceTableChanged(m_priceTable);
}

void SetGoodsValue::replyFinished(QNetworkReply *reply)
{
    // Deletion waits for the event loop, so the reply can still be read below and in writeOver().
    reply->deleteLater();
    if (reply == m_readReply) {
        // Cleared before writeOver() so that the pointer does not outlive the reply and the next
        // submit is accepted.
        m_readReply = nullptr;
        writeOver(reply);
        return;
    }
    const QByteArray body = reply->readAll();
    qDebug().noquote() << Reply::forLog(body);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    qDebug().noquote() << error.errorString();
    // An answer that is not JSON leaves the dialog open and shows no message; otherwise the
    // store's "info" text is shown and the dialog closes.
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
