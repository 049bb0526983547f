#pragma once

#include "accounts/Platform.h"
#include "shell/chrome/DropShadowWidget.h"

class BetWidget;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTableWidget;
class TitleWidget;

// The goods search dialog of the trend window: searches goods by name on the
// vendor's data API of the platform, remembers every picked goods per platform
// in "history.ini", and writes the picked goods ID into the trend window.
class GoodsListWindow : public DropShadowWidget
{
    Q_OBJECT

public:
    explicit GoodsListWindow(BetWidget *parent);
    ~GoodsListWindow() override;

    // Stores the platform and shows its history; an unknown type leaves the
    // dialog without a platform, and it searches nothing.
    void setType(int type);
    int type() const { return m_platform ? typeOf(*m_platform) : 0; }

    QLineEdit *searchEdit() const { return m_searchEdit; }
    QPushButton *queryButton() const { return m_queryButton; }
    QTableWidget *table() const { return m_table; }
    TitleWidget *titleWidget() const { return m_titleWidget; }

public slots:
    void onQueryButtonClick();
    void replyFinished(QNetworkReply *reply);
    void onTableCellClick(int row, int column);
    void onTableCellDbClick(int row, int column);
    void exitMainWindow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void appendRow(const QString &id, const QString &name);

    BetWidget *m_trend = nullptr;
    std::optional<Platform> m_platform;
    TitleWidget *m_titleWidget = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    QPushButton *m_queryButton = nullptr;
    QTableWidget *m_table = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
};
