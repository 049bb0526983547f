#pragma once

#include <QJsonArray>
#include <QStringList>
#include <QWidget>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The notice line of the main window: fetches the vendor's notices once, shows
// one title at a time and moves on every five seconds. A click opens the
// notice's link; a system notice goes to the tray once per run.
class NoticeWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSwitchIntervalMs = 5000;

    explicit NoticeWidget(QWidget *parent = nullptr);
    ~NoticeWidget() override;

    QString title() const { return m_title; }
    QString link() const { return m_link; }
    int index() const { return m_index; }
    QLabel *textLabel() const { return m_textLabel; }
    // The rotation clock, so a test need not wait five real seconds.
    QTimer *switchTimer() const { return m_switchTimer; }

signals:
    void showSystemNotice(QString message);

public slots:
    void loadNotice();
    void replyFinished(QNetworkReply *reply);
    void switchNotice();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showNoticeAt(int index);
    void showTitle();

    QLabel *m_textLabel;
    QJsonArray m_notices;
    int m_index = 0;
    QString m_title;
    QString m_link;
    QStringList m_announced;
    QTimer *m_switchTimer;
    QNetworkAccessManager *m_manager;
};
