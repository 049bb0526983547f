#pragma once

#include <QtGlobal>

class QuietStart;

// What the launcher shows when the user must see something: the QApplication, the
// status window following the held update, or the message that the main program
// did not start. It is built as a module of its own, loaded only then, so a start
// that shows nothing loads no widget, font or display library. The start without
// a window's QCoreApplication must be gone when it is called.
extern "C" Q_DECL_EXPORT int mirabootShowWindow(int *argc, char **argv, QuietStart *quiet);
