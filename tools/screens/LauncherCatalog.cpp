#include "ScreenCatalog.h"
#include "launcher/MainWindow.h"

// Miraboot's catalog: its one window, shown without starting an update.
const std::vector<Screen> &screenCatalog()
{
    static const std::vector<Screen> screens = {
        {QStringLiteral("launcher"),
         []() -> QWidget * { return new MainWindow(nullptr, MainWindow::PreviewOnly); }},
    };
    return screens;
}
