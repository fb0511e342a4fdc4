#pragma once
#include <QWidget>
#include <functional>

// Connects the program's windows to the models that call for them (editors,
// dialogs, pick and data windows, the script host's controls). Called once
// at start-up, before any document opens; mainForm gives the window that
// script functions address as the main one.
void InstallProgramHooks(std::function<QWidget*()> mainForm = {});
