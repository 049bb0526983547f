/*
 * Lets tests read and answer message boxes, read toasts, switch tabs and close windows. Boxes are
 * found in two ways: visibleMessages() and dismissMessages() search the top-level windows on
 * demand, while MsgBoxAnswerer catches each box as it is shown, which also works when the box
 * blocks its caller in a loop of its own.
 */
#include "tests/support/WidgetTestKit.h"

#include "shell/messages/MsgBox.h"
#include "shell/messages/ToastWidget.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

namespace WidgetTestKit {

namespace {

// The message itself is the box's one word-wrapped label.
QStringList messageLines(const MsgBox *box)
{
    QStringList lines;
    for (const QLabel *label : box->findChildren<QLabel *>())
        if (label->wordWrap())
            lines << label->text();
    return lines;
}

QList<MsgBox *> visibleBoxes()
{
    QList<MsgBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<MsgBox *>(widget); box && box->isVisible())
            boxes << box;
    return boxes;
}

} // namespace

QStringList visibleMessages()
{
    QStringList texts;
    for (const MsgBox *box : visibleBoxes())
        texts += messageLines(box);
    return texts;
}

QStringList dismissMessages()
{
    QStringList texts;
    for (MsgBox *box : visibleBoxes()) {
        // The text is read before cancelOperate() acts on the box.
        texts += messageLines(box);
        box->cancelOperate();
    }
    return texts;
}

void closeAllWindows()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        widget->close();
    // Windows that delete themselves on close do so through a deferred delete, which is delivered
    // explicitly here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

MsgBoxAnswerer::MsgBoxAnswerer(bool accept) : m_accept(accept)
{
    // A filter on the application sees the events of all its GUI-thread objects, so qApp must
    // exist and the answerer must live as long as boxes are expected.
    qApp->installEventFilter(this);
}

MsgBoxAnswerer::~MsgBoxAnswerer()
{
    qApp->removeEventFilter(this);
}

bool MsgBoxAnswerer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        if (auto *box = qobject_cast<MsgBox *>(watched)) {
            texts += messageLines(box);
            // Answered once the box's own loop runs, as a user's click would be.
            QPointer<MsgBox> guard(box);
            // Copied so that the timer does not touch the answerer, which may be gone by then.
            const bool accept = m_accept;
            QTimer::singleShot(0, box, [guard, accept] {
                if (guard)
                    accept ? guard->okButton()->click() : guard->cancelButton()->click();
            });
        }
    }
    // The event is passed on, so the box is still shown normally.
    return QObject::eventFilter(watched, event);
}

QStringList toastTexts(const QWidget *owner, bool windowsOnly)
{
    QStringList texts;
    // Searches all levels below owner and includes hidden toasts.
    for (ToastWidget *toast : owner->findChildren<ToastWidget *>())
        if (!windowsOnly || toast->isWindow())
            texts << toast->label()->text();
    return texts;
}

void chooseTab(QTabWidget *tabs, QWidget *page)
{
    QWidget *window = tabs->window();
    QTabBar *bar = tabs->tabBar();
    // The page must be one of the tabs. The click goes to the native window, which exists once the
    // window has been shown, so the point is mapped from the bar to that window.
    const QPoint at = bar->tabRect(tabs->indexOf(page)).center();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, bar->mapTo(window, at));
}

} // namespace WidgetTestKit
