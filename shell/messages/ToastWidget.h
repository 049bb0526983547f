#pragma once

#include <QWidget>

class QLabel;
class QTimer;

// A dark translucent rounded box with white text. As a toast (showMessage) it becomes its own
// window and fades away in 29 ticks of 100 ms; as a busy panel (setPanelText) it stays where its
// owner put it until the owner hides it.
class ToastWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ToastWidget(QWidget *parent = nullptr);
    ~ToastWidget() override;

    // Plain text unless told otherwise: toasts show what servers said.
    void showMessage(const QString &text, Qt::TextFormat format = Qt::PlainText);
    void setPanelText(const QString &text);

    int backgroundAlpha() const { return m_backgroundAlpha; }
    QLabel *label() const { return m_label; }
    QTimer *fadeTimer() const { return m_timer; }

    // An owner keeps this many faded toasts, its latest, so what they said can be read back;
    // older ones are deleted when a new toast shows, or a busy dashboard would gather
    // thousands.
    static constexpr int kKeptFaded = 8;

public slots:
    void updateUI();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void deleteOldFadedSiblings();

    int m_backgroundAlpha = 200;
    QLabel *m_label;
    QTimer *m_timer;
};
