#pragma once

#include "accounts/DashboardContext.h"
#include "accounts/NetworkCookie.h"
#include "records/RecordQuery.h"

#include <QWidget>

class QComboBox;
class QPushButton;
class QTableWidget;

// The purchase and win tabs: "数量：" and a count selector, "查询", and a table
// that their RecordQuery fills.
class RecordListTab : public QWidget, public DashboardTab
{
    Q_OBJECT

public:
    ~RecordListTab() override;

    void setup(const DashboardContext &context) override;
    void setType(int type);
    void setCookieSource(const CookieSource &source);
    void setUserID(int uid);

    RecordQuery *query() const { return m_query; }
    QComboBox *countCombo() const { return m_countCombo; }
    QPushButton *watchButton() const { return m_watchButton; }
    QTableWidget *table() const { return m_table; }

public slots:
    void onWatchClick();
    void updateCookie();

protected:
    RecordListTab(RecordQuery::Kind kind, QWidget *parent);

    virtual const RecordLook &look(const PlatformInfo &platform) const = 0;

    RecordQuery *m_query = nullptr;
    QComboBox *m_countCombo = nullptr;
    QPushButton *m_watchButton = nullptr;
    QTableWidget *m_table = nullptr;
};

// "购买记录": the sub-account's newest purchases; header clicks sort.
class BuyRecordWidget : public RecordListTab
{
    Q_OBJECT

public:
    explicit BuyRecordWidget(QWidget *parent = nullptr);
    // The caption, known before the tab is built (the dashboard builds it when first opened).
    static QString tabTitle(const DashboardContext &context);
    QString title(const DashboardContext &context) const override;

public slots:
    void mySort(int column);

protected:
    const RecordLook &look(const PlatformInfo &platform) const override;
};

// "获奖记录": the periods the sub-account won; on Yyg also "全部".
class WinRecordWidget : public RecordListTab
{
    Q_OBJECT

public:
    explicit WinRecordWidget(QWidget *parent = nullptr);
    // The caption, known before the tab is built (the dashboard builds it when first opened).
    static QString tabTitle(const DashboardContext &context);
    QString title(const DashboardContext &context) const override;

protected:
    const RecordLook &look(const PlatformInfo &platform) const override;
};
