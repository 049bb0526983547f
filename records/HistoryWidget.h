#pragma once

#include "accounts/DashboardContext.h"
#include "records/RecordsProtocol.h"

#include <QPointer>
#include <QWidget>

class LedgerStore;
class QComboBox;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTableWidget;

// The dashboard tab "历史开奖": the vendor's draw results of a goods item's
// last 10, 20 or 30 periods. It needs no sub-account.
class HistoryWidget : public QWidget, public DashboardTab
{
    Q_OBJECT

public:
    explicit HistoryWidget(QWidget *parent = nullptr);
    ~HistoryWidget() override;

    // The caption, known before the tab is built (the dashboard builds it when first opened).
    static QString tabTitle(const DashboardContext &context);
    QString title(const DashboardContext &context) const override;
    void setup(const DashboardContext &context) override;
    void setType(int type);
    int type() const { return m_platform ? typeOf(*m_platform) : 0; }
    // Draws in the reply's order; a draw still running is red.
    void showDraws(const QVector<RecordsProtocol::DrawRow> &draws);
    // Where the drawn periods listed are kept for the trend tab's backtest (none: not kept).
    void setPeriodStore(LedgerStore *store);

    QLineEdit *goodsIdEdit() const { return m_goodsIdEdit; }
    QComboBox *periodCombo() const { return m_periodCombo; }
    QPushButton *watchButton() const { return m_watchButton; }
    QTableWidget *table() const { return m_table; }

public slots:
    void onWatchClick();
    void replyFinished(QNetworkReply *reply);

private:
    QLineEdit *m_goodsIdEdit = nullptr;
    QComboBox *m_periodCombo = nullptr;
    QPushButton *m_watchButton = nullptr;
    QTableWidget *m_table = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
    void keepDraws(const QString &goodsId, const QVector<RecordsProtocol::DrawRow> &draws);

    std::optional<Platform> m_platform;
    QPointer<LedgerStore> m_periodStore;
};
