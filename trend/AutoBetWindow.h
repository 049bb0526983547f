#pragma once

#include "shell/chrome/DropShadowWidget.h"
#include "trend/AutoBetRule.h"

#include <QPointer>
#include <QVector>
#include <QWidget>

class AutoBuyer;
class BetWidget;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TitleWidget;

// One row of the auto-buy dialog: a rule's switch, range, quantity and periods.
class AutoBetItem : public QWidget
{
    Q_OBJECT

public:
    explicit AutoBetItem(QWidget *parent = nullptr);
    ~AutoBetItem() override;

    void setTitle(const QString &text);
    void showRule(const AutoBetRule &rule);
    // Writes the row into the rule; its fired flag stays as it is.
    void readRule(AutoBetRule &rule) const;

    QCheckBox *enabledCheck() const { return m_enabled; }
    QLineEdit *lowEdit() const { return m_low; }
    QLineEdit *highEdit() const { return m_high; }
    QSpinBox *quantitySpin() const { return m_quantity; }
    QSpinBox *periodsSpin() const { return m_periods; }

private:
    QCheckBox *m_enabled;
    QLineEdit *m_low;
    QLineEdit *m_high;
    QSpinBox *m_quantity;
    QSpinBox *m_periods;
};

// The "卡位" dialog: five rows for an AutoBuyer's five rules. "确定" applies
// them; the close button discards the edits. Either way it says dismissed().
class AutoBetWindow : public DropShadowWidget
{
    Q_OBJECT

public:
    explicit AutoBetWindow(QWidget *parent = nullptr);
    ~AutoBetWindow() override;

    // Shows each rule of the buyer in its row; the rows go back into it on "确定".
    void setAutoBuyer(AutoBuyer *buyer);
    // The trend window's buyer, and its "自动购买" button enabled again once dismissed.
    void setBetWidget(BetWidget *betWidget);
    AutoBetItem *item(int index) const { return m_items.at(index); }
    QPushButton *okButton() const { return m_okButton; }
    QCheckBox *instantCheck() const { return m_instantCheck; }
    QSpinBox *dailyCapSpin() const { return m_dailyCapSpin; }
    QSpinBox *stopLossSpin() const { return m_stopLossSpin; }
    QDateEdit *stopLossSinceEdit() const { return m_stopLossSinceEdit; }
    TitleWidget *titleWidget() const { return m_titleWidget; }

public slots:
    void onBet();
    void exitMainWindow();

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TitleWidget *m_titleWidget;
    QVector<AutoBetItem *> m_items;
    QCheckBox *m_instantCheck = nullptr;
    QSpinBox *m_dailyCapSpin = nullptr;
    QSpinBox *m_stopLossSpin = nullptr;
    QDateEdit *m_stopLossSinceEdit = nullptr;
    QPushButton *m_okButton;
    QPointer<AutoBuyer> m_autoBuyer;
};
