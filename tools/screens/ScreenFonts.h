#pragma once

// Fonts for rendering headless: the style sheet asks for "微软雅黑", which Linux machines lack,
// so it falls back to WenQuanYi Micro Hei, which carries the Chinese glyphs.
namespace ScreenFonts {

const char *const CjkFallbackFamily = "WenQuanYi Micro Hei";

// Call after the application object exists and before any window is built.
void install();

} // namespace ScreenFonts
