#pragma once

#include <QObject>
#include <QString>

class AutoUpdate;

// What the launcher tells the user about its update, as one line of text: the
// status window shows it, and every change goes to the debug channel too, so an
// installer log or a test can follow the launcher with or without a window.
class LaunchStatus : public QObject
{
    Q_OBJECT

public:
    explicit LaunchStatus(AutoUpdate *update, QObject *parent = nullptr);

    QString text() const { return m_text; }

    static QString reading();
    static QString cancelled();

signals:
    void changed(const QString &text);
    // The update is over, whatever its outcome: the main program is due.
    void updateEnded();

private:
    void set(const QString &text);

    QString m_text = reading();
};
