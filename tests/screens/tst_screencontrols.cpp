// Every window the screens program shows, used as a person does: each control takes a mouse
// press at its centre, no text is cut by its own box, its window or the chart that draws it,
// and a screen reader can name every control.
//
// The window table is the screens programs' own catalog, so a window added there is checked here;
// the same test runs once over Miradesk's catalog and once over Miraboot's.
#include "ScreenCatalog.h"
#include "ScreenFonts.h"
#include "ScreenShooter.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTextDocument>
#include <QtCharts/QChartView>
#include <QtTest>

#include <memory>

namespace {

// Records which widget a press sent to a window reaches, and keeps it from acting on it.
class PressCatcher : public QObject
{
public:
    QPointer<QWidget> reached;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (!watched->isWidgetType())
                return false;
            if (event->type() == QEvent::MouseButtonPress && !reached)
                reached = static_cast<QWidget *>(watched);
            return true;
        default:
            return false;
        }
    }
};

QString shownText(const QWidget *widget)
{
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->currentText();
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    return QString();
}

QString describe(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    const QRect box(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    return QStringLiteral("%1 \"%2\" %3 at (%4,%5) %6x%7")
        .arg(QString::fromLatin1(widget->metaObject()->className()), shownText(widget),
             widget->objectName())
        .arg(box.x())
        .arg(box.y())
        .arg(box.width())
        .arg(box.height());
}

// What a person presses or types into.
bool isControl(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) ||
           qobject_cast<const QComboBox *>(widget) || qobject_cast<const QLineEdit *>(widget);
}

// Controls a screen reader must be able to name. A spin box's or combo box's own editor is
// named through its box, and an item view's corner button is part of its view.
bool needsName(const QWidget *widget)
{
    const QWidget *owner = widget->parentWidget();
    if (qobject_cast<const QAbstractItemView *>(owner))
        return false;
    if (qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    if (qobject_cast<const QLineEdit *>(widget))
        return !qobject_cast<const QAbstractSpinBox *>(owner) &&
               !qobject_cast<const QComboBox *>(owner);
    return isControl(widget);
}

// The widgets of a screen on show, its own and its visible child windows'.
QList<QWidget *> shownWidgets(QWidget *root)
{
    QList<QWidget *> out;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (widget->isVisible())
            out << widget;
    }
    return out;
}

// The part of box (in the widget's coordinates) that its parents leave on screen.
QRect shownPart(const QWidget *widget, QRect box)
{
    box &= widget->rect();
    for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        box.translate(w->pos());
        box &= w->parentWidget()->rect();
    }
    return box;
}

QRect windowRect(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// Where a label draws its text: its size hint, placed by its alignment in its contents.
QRect labelTextRect(const QLabel *label)
{
    const QRect contents = label->contentsRect();
    const QSize text = label->sizeHint().boundedTo(label->size());
    return QStyle::alignedRect(label->layoutDirection(), label->alignment(), text,
                               label->rect() & contents.marginsAdded(label->contentsMargins()));
}

QStringList labelCuts(const QLabel *label)
{
    QStringList cuts;
    if (!label->pixmap(Qt::ReturnByValue).isNull())
        return cuts;
    QTextDocument shown;
    shown.setHtml(label->text());
    if (label->text().trimmed().isEmpty() ||
        (label->textFormat() != Qt::PlainText && shown.toPlainText().trimmed().isEmpty()))
        return cuts;
    const QSize need =
        label->wordWrap() ? QSize(0, label->heightForWidth(label->width())) : label->sizeHint();
    if (label->width() < need.width() || label->height() < need.height())
        cuts << QStringLiteral("%1 needs %2x%3")
                    .arg(describe(label))
                    .arg(need.width())
                    .arg(need.height());
    const QRect text = label->wordWrap() ? label->rect() : labelTextRect(label);
    const QRect shownText = shownPart(label, text);
    if (shownText.size() != text.size())
        cuts << QStringLiteral("%1: only %2x%3 of its text is inside its window")
                    .arg(describe(label))
                    .arg(shownText.width())
                    .arg(shownText.height());
    return cuts;
}

QStringList buttonCuts(const QAbstractButton *button)
{
    QStringList cuts;
    if (button->text().isEmpty())
        return cuts;
    // Check boxes and radio buttons are sized by their text; a push button's text lies within
    // its frame.
    const bool textSized =
        qobject_cast<const QCheckBox *>(button) || qobject_cast<const QRadioButton *>(button);
    const QSize need = textSized ? button->sizeHint()
                                 : QSize(button->fontMetrics().horizontalAdvance(button->text()),
                                         button->fontMetrics().height());
    if (button->width() < need.width() || button->height() < need.height())
        cuts << QStringLiteral("%1 needs %2x%3")
                    .arg(describe(button))
                    .arg(need.width())
                    .arg(need.height());
    const QRect shown = shownPart(button, button->rect());
    if (shown.size() != button->size())
        cuts << QStringLiteral("%1: only %2x%3 of it is inside its window")
                    .arg(describe(button))
                    .arg(shown.width())
                    .arg(shown.height());
    return cuts;
}

// Axis labels and titles of a chart: each one whole inside the view, none shortened to "...".
QStringList chartCuts(const QtCharts::QChartView *view)
{
    QStringList cuts;
    const QRect viewport = view->viewport()->rect();
    const QRect shownViewport = shownPart(view->viewport(), viewport);
    if (shownViewport.size() != viewport.size())
        cuts << QStringLiteral("%1: chart only %2x%3 inside its window")
                    .arg(describe(view))
                    .arg(shownViewport.width())
                    .arg(shownViewport.height());
    const QRectF shown = view->mapToScene(viewport).boundingRect();
    int labels = 0;
    for (QGraphicsItem *item : view->scene()->items()) {
        auto *text = qobject_cast<QGraphicsTextItem *>(item->toGraphicsObject());
        if (!text || !text->isVisible() || text->toPlainText().isEmpty())
            continue;
        ++labels;
        const qreal margin = text->document()->documentMargin();
        const QRectF box =
            text->mapRectToScene(text->boundingRect().adjusted(margin, margin, -margin, -margin));
        // Glyphs may touch the view's edge by a fraction of a pixel.
        if (!shown.adjusted(-1, -1, 1, 1).contains(box))
            cuts << QStringLiteral("chart label \"%1\" at (%2,%3) %4x%5 outside the view %6x%7")
                        .arg(text->toPlainText())
                        .arg(box.x())
                        .arg(box.y())
                        .arg(box.width())
                        .arg(box.height())
                        .arg(shown.width())
                        .arg(shown.height());
        if (text->toPlainText().endsWith(QStringLiteral("...")))
            cuts << QStringLiteral("chart label \"%1\" shortened").arg(text->toPlainText());
    }
    Q_UNUSED(labels)
    return cuts;
}

// Lists every problem (QtTest cuts a long failure message short) and fails on any.
bool noneFound(const QStringList &problems)
{
    for (const QString &problem : problems)
        qWarning().noquote() << problem;
    return problems.isEmpty();
}

} // namespace

class TestScreenControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void everyControlTakesPressesAtItsCentre_data() { screenTable(); }
    void everyControlTakesPressesAtItsCentre();
    void noTextIsCut_data() { screenTable(); }
    void noTextIsCut();
    void everyControlHasAName_data() { screenTable(); }
    void everyControlHasAName();

private:
    void screenTable();
    // Builds the row's screen and waits until its window is on screen.
    QWidget *showScreen();

    std::unique_ptr<QWidget> m_screen;
};

void TestScreenControls::initTestCase()
{
    ScreenFonts::install();
    // Miradesk's style sheet, as its program applies it; Miraboot has none.
    ScreenShooter::applyStyleSheet();
}

void TestScreenControls::cleanup()
{
    m_screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestScreenControls::screenTable()
{
    QTest::addColumn<int>("index");
    QVERIFY(!screenCatalog().empty());
    for (size_t i = 0; i < screenCatalog().size(); ++i)
        QTest::newRow(qPrintable(screenCatalog().at(i).name)) << int(i);
}

QWidget *TestScreenControls::showScreen()
{
    QFETCH(int, index);
    m_screen.reset(screenCatalog().at(size_t(index)).build());
    if (!m_screen)
        return nullptr;
    if (!m_screen->isVisible())
        m_screen->show();
    if (!QTest::qWaitForWindowExposed(m_screen.get()))
        return nullptr;
    QApplication::processEvents();
    return m_screen.get();
}

void TestScreenControls::everyControlTakesPressesAtItsCentre()
{
    QWidget *screen = showScreen();
    QVERIFY(screen);
    PressCatcher catcher;
    qApp->installEventFilter(&catcher);
    QStringList missed;
    int pressed = 0;
    for (QWidget *control : shownWidgets(screen)) {
        if (!isControl(control) || !control->isEnabled())
            continue;
        QWidget *window = control->window();
        const QPoint centre = control->mapTo(window, control->rect().center());
        QWidget *under = window->childAt(centre);
        const bool found = under == control || control->isAncestorOf(under);
        catcher.reached.clear();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, centre);
        QWidget *reached = catcher.reached;
        const bool reachedIt = reached == control || control->isAncestorOf(reached);
        ++pressed;
        if (!found || !reachedIt)
            missed << QStringLiteral("%1: found %2, press reached %3")
                          .arg(describe(control), describe(under), describe(reached));
    }
    qApp->removeEventFilter(&catcher);
    QVERIFY2(noneFound(missed), "see the lines above");
    if (pressed == 0)
        qInfo("no control on this screen");
}

void TestScreenControls::noTextIsCut()
{
    QWidget *screen = showScreen();
    QVERIFY(screen);
    QStringList cuts;
    const QList<QWidget *> widgets = shownWidgets(screen);
    for (QWidget *widget : widgets) {
        if (auto *label = qobject_cast<QLabel *>(widget))
            cuts << labelCuts(label);
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            cuts << buttonCuts(button);
        else if (auto *view = qobject_cast<QtCharts::QChartView *>(widget))
            cuts << chartCuts(view);
    }
    // A label lying over a control hides it or takes its presses, even where its text is short.
    for (QWidget *label : widgets) {
        if (!qobject_cast<QLabel *>(label))
            continue;
        for (QWidget *control : widgets) {
            if (!isControl(control) || control->window() != label->window() ||
                control->isAncestorOf(label) || label->isAncestorOf(control))
                continue;
            if (windowRect(label).intersects(windowRect(control)))
                cuts << QStringLiteral("%1 lies over %2").arg(describe(label), describe(control));
        }
    }
    QVERIFY2(noneFound(cuts), "see the lines above");
}

void TestScreenControls::everyControlHasAName()
{
    QWidget *screen = showScreen();
    QVERIFY(screen);
    QStringList nameless;
    for (QWidget *widget : shownWidgets(screen)) {
        if (!needsName(widget))
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        if (accessible->text(QAccessible::Name).trimmed().isEmpty())
            nameless << describe(widget);
    }
    // A sub-account row reads as who it is and how its login stands, its avatar as what it is.
    // (Found by class name: Miraboot's catalog runs this test without Miradesk's classes.)
    for (QWidget *row : shownWidgets(screen)) {
        if (!row->inherits("UserInfoListItem"))
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(row);
        QVERIFY(accessible);
        if (accessible->text(QAccessible::Name).trimmed().isEmpty() ||
            accessible->text(QAccessible::Description).trimmed().isEmpty())
            nameless << QStringLiteral("%1 reads as \"%2\" / \"%3\"")
                            .arg(describe(row), accessible->text(QAccessible::Name),
                                 accessible->text(QAccessible::Description));
        for (QLabel *picture : row->findChildren<QLabel *>()) {
            if (!picture->pixmap(Qt::ReturnByValue).isNull() &&
                QAccessible::queryAccessibleInterface(picture)->text(QAccessible::Name).isEmpty())
                nameless << QStringLiteral("%1: picture without a name").arg(describe(row));
        }
    }
    QVERIFY2(noneFound(nameless), "see the lines above");
}

QTEST_MAIN(TestScreenControls)
#include "tst_screencontrols.moc"
