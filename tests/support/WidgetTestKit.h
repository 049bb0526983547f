#pragma once

#include <QObject>
#include <QStringList>

// Helpers for tests of Miradesk's windows.
class QTabWidget;
class QWidget;

namespace WidgetTestKit {

// The message lines of the message boxes on screen now.
QStringList visibleMessages();

// Closes every message box on screen; returns their message lines.
QStringList dismissMessages();

// Closes every top-level window and runs the deletions that closing queued,
// so the next test starts with no window of the last one.
void closeAllWindows();

// What the toasts an owner keeps said, oldest first (toasts, not busy panels, with
// windowsOnly).
QStringList toastTexts(const QWidget *owner, bool windowsOnly = false);

// Chooses the tab that holds `page` with a click on its tab, through its window.
void chooseTab(QTabWidget *tabs, QWidget *page);

// Presses a control with the left button as a mouse does: at its centre, sent to its
// window, so the press reaches whatever lies on top there. False (with a warning that
// names what is in the way) when the control is hidden or another widget covers its
// centre; use as QVERIFY(WidgetTestKit::press(button)).
bool press(QWidget *control, Qt::KeyboardModifiers modifiers = {});

// Answers every message box that opens while it lives (a blocking exec() too)
// with OK or Cancel, and records the message lines it answered.
class MsgBoxAnswerer : public QObject
{
public:
    explicit MsgBoxAnswerer(bool accept);
    ~MsgBoxAnswerer() override;

    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_accept;
};

} // namespace WidgetTestKit
