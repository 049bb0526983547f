#pragma once

#include "accounts/Platform.h"
#include "shell/chrome/DropShadowWidget.h"

#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>

class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPushButton;
class TitleWidget;

// The dialog in which the user enters the sale price of one goods. The store
// keeps one table per platform and replaces it whole, and another dashboard
// may have changed it: so the table is read from the store just before, the
// one price changed in it, and that table sent back; the profit tab that
// opened the dialog adopts it and runs again at once. Without a table read
// from the store nothing is written.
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
    bool isReading() const { return m_readReply; }
    QLabel *promptLabel() const { return m_promptLabel; }
    QLineEdit *priceEdit() const { return m_priceEdit; }
    QPushButton *submitButton() const { return m_submitButton; }
    TitleWidget *titleWidget() const { return m_titleWidget; }

    // Shown when the store's table could not be read, so nothing was written.
    static const QString kReadFailed;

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
    void writeOver(QNetworkReply *read);

    TitleWidget *m_titleWidget = nullptr;
    QLabel *m_promptLabel = nullptr;
    QLineEdit *m_priceEdit = nullptr;
    QPushButton *m_submitButton = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
    QString m_token;
    std::optional<Platform> m_platform;
    int m_goodsId = 0;
    QJsonObject m_priceTable;
    QPointer<QNetworkReply> m_readReply; // the store's table, asked before each write
    int m_newPrice = 0;
};
