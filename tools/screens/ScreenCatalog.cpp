#include "ScreenCatalog.h"

#include "ResourceSheet.h"
#include "ShellScreens.h"

// Each window gets one line here; its sample set-up lives beside its subsystem's other screens.
const std::vector<Screen> &screenCatalog()
{
    static const std::vector<Screen> screens = {
        {QStringLiteral("resources"), ResourceSheet::build},
        {QStringLiteral("chrome_dialog"), ShellScreens::chromeDialog},
        {QStringLiteral("chrome_dialog_light"), ShellScreens::lightChromeDialog},
        {QStringLiteral("msgbox_question"), ShellScreens::questionBox},
        {QStringLiteral("msgbox_notice"), ShellScreens::noticeBox},
        {QStringLiteral("toast"), ShellScreens::toast},
        {QStringLiteral("busy_panel"), ShellScreens::busyPanel},
        {QStringLiteral("loading"), ShellScreens::loading},
    };
    return screens;
}
