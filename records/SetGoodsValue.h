#pragma once

#include "shell/chrome/DropShadowWidget.h"

#include <QJsonObject>

class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class TitleWidget;

// The dialog in which the user enters the sale price of one goods. The whole
// table of prices goes to the vendor's store, and the profit tab that opened
// it adopts the table and runs again at once.
class SetGoodsValue : public DropShadowWidget
{
    Q_OBJECT

public:
    explicit SetGoodsValue(QWidget *parent = nullptr);
    ~SetGoodsValue() override;

    void setToken(const QString &token);
    void setGoodsName(const QString &name);
    void setType(int type);
    void setGoodsId(int id);
    void setPriceTable(const QJsonObject &table);

    QJsonObject priceTable() const { return m_priceTable; }
    QLabel *promptLabel() const { return m_promptLabel; }
    QLineEdit *priceEdit() const { return m_priceEdit; }
    QPushButton *submitButton() const { return m_submitButton; }
    TitleWidget *titleWidget() const { return m_titleWidget; }

signals:
    // The table with the new price, for whoever values goods with it.
    void priceTableChanged(const QJsonObject &table);

public slots:
    void onSubmitButtonClick();
    void replyFinished(QNetworkReply *reply);
    void exitMainWindow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TitleWidget *m_titleWidget = nullptr;
    QLabel *m_promptLabel = nullptr;
    QLineEdit *m_priceEdit = nullptr;
    QPushButton *m_submitButton = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
    QString m_token;
    int m_type = 0;
    int m_goodsId = 0;
    QJsonObject m_priceTable;
};
