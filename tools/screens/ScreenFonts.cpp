/*
 * Gives headless text a font with Chinese glyphs when the family the style sheet names is missing,
 * and changes nothing when it is installed.
 */
#include "ScreenFonts.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace ScreenFonts {

void install()
{
    const QString styleFamily = QStringLiteral("微软雅黑");
    const QString fallback = QLatin1String(CjkFallbackFamily);
    if (QFontDatabase().families().contains(styleFamily))
        return;
    // The substitution only helps text that asks for the missing family by name, so the
    // application's default font is switched as well.
    QFont::insertSubstitution(styleFamily, fallback);
    QFont font = QApplication::font();
    font.setFamily(fallback);
    QApplication::setFont(font);
}

} // namespace ScreenFonts
