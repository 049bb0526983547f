/*
 * Drives and inspects the application's windows from tests: it reads message boxes and toasts,
 * answers or dismisses boxes, and clicks tabs and controls. Reading and dismissing walk the
 * top-level widgets of the moment, while the answerer listens as an application-wide event filter
 * and so also reaches a box that blocks in its own loop. Clicks are sent to the native window at
 * mapped coordinates, so Qt picks the receiver as it does for a real mouse.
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

QString nameOf(const QWidget *widget)
{
    const QString name = widget->objectName();
    return QStringLiteral("%1%2").arg(QLatin1String(widget->metaObject()->className()),
                                      name.isEmpty() ? QString()
                                                     : QStringLiteral(" \"%1\"").arg(name));
}

QList<MsgBox *> visibleBoxes()
{
    QList<MsgBox *> boxes;
    // Hidden top-level widgets are listed too, hence the visibility check.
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
    // The loop runs over a list made beforehand, so a box that closes does not disturb it; the
    // text is read before the box is cancelled.
    for (MsgBox *box : visibleBoxes()) {
        texts += messageLines(box);
        box->cancelOperate();
    }
    return texts;
}

void closeAllWindows()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        widget->close();
    // A test body runs outside the event loop that would carry out deleteLater(), so
    // processEvents() alone could leave those deletions pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

MsgBoxAnswerer::MsgBoxAnswerer(bool accept) : m_accept(accept)
{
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
            // Copied, so the lambda does not need this object, which may be gone when the timer
            // fires.
            const bool accept = m_accept;
            QTimer::singleShot(0, box, [guard, accept] {
                if (guard)
                    accept ? guard->okButton()->click() : guard->cancelButton()->click();
            });
        }
    }
    // The event is passed on, so the box still gets its show event.
    return QObject::eventFilter(watched, event);
}

QStringList toastTexts(const QWidget *owner, bool windowsOnly)
{
    QStringList texts;
    for (ToastWidget *toast : owner->findChildren<ToastWidget *>())
        if (!windowsOnly || toast->isWindow())
            texts << toast->label()->text();
    return texts;
}

void chooseTab(QTabWidget *tabs, QWidget *page)
{
    QWidget *window = tabs->window();
    QTabBar *bar = tabs->tabBar();
    // tabRect() is in the tab bar's coordinates, the click needs the window's.
    const QPoint at = bar->tabRect(tabs->indexOf(page)).center();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, bar->mapTo(window, at));
}

bool press(QWidget *control, Qt::KeyboardModifiers modifiers)
{
    if (!control->isVisible()) {
        qWarning().noquote() << QStringLiteral("press: %1 is not on screen").arg(nameOf(control));
        return false;
    }
    QWidget *window = control->window();
    if (!QTest::qWaitForWindowExposed(window)) {
        qWarning().noquote()
            << QStringLiteral("press: the window of %1 is not exposed").arg(nameOf(control));
        return false;
    }
    const QPoint at = control->mapTo(window, control->rect().center());
    QWidget *hit = window->childAt(at);
    // childAt() gives null where no child lies, which leaves the window itself as the receiver.
    if (!hit)
        hit = window;
    // A child of the control counts as the control, such as a label inside it.
    if (hit != control && !control->isAncestorOf(hit)) {
        qWarning().noquote()
            << QStringLiteral("press: %1 lies over %2").arg(nameOf(hit), nameOf(control));
        return false;
    }
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, modifiers, at);
    return true;
}

} // namespace WidgetTestKit
