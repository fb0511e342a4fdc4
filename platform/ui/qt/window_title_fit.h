#pragma once

class QWidget;

// A window shows its whole title: the frame draws it beside the window's
// icon and buttons, in a bold face, so a dialog sized for its controls alone
// may be too narrow for it.

// Pixels wide a window must be for its whole title to show.
int windowTitleWidth(const QWidget* window);

// From now on every dialog and main window that shows, or whose title changes
// while shown, is widened (never narrowed) to its title's width; once per
// application, later calls do nothing.
void installWindowTitleFit();
