#pragma once

#include "accounts/DashboardContext.h"
#include "records/RecordsProtocol.h"

#include <QStringList>
#include <QWidget>

class QComboBox;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTableWidget;

// The dashboard tab "排行榜": the platform's winners by prize value or number
// of wins, today, last week or last month; a click opens a winner's home page.
class RankingWidget : public QWidget, public DashboardTab
{
    Q_OBJECT

public:
    explicit RankingWidget(QWidget *parent = nullptr);
    ~RankingWidget() override;

    // The caption, known before the tab is built (the dashboard builds it when first opened).
    static QString tabTitle(const DashboardContext &context);
    QString title(const DashboardContext &context) const override;
    void setup(const DashboardContext &context) override;
    void setType(int type);
    int type() const { return m_platform ? typeOf(*m_platform) : 0; }
    QStringList linkIds() const { return m_linkIds; }
    // A usable answer's rows, with medals for the first three and their links.
    void showRanking(const QVector<RecordsProtocol::RankRow> &rows);

    QComboBox *orderCombo() const { return m_orderCombo; }
    QComboBox *periodCombo() const { return m_periodCombo; }
    QPushButton *watchButton() const { return m_watchButton; }
    QTableWidget *table() const { return m_table; }

public slots:
    void onWatchClick();
    void replyFinished(QNetworkReply *reply);
    void onTableCellClick(int row, int column);

private:
    QComboBox *m_orderCombo = nullptr;
    QComboBox *m_periodCombo = nullptr;
    QPushButton *m_watchButton = nullptr;
    QTableWidget *m_table = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
    QStringList m_linkIds;
    std::optional<Platform> m_platform;
};
