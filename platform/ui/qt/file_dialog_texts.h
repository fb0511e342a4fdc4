#pragma once

class QFileDialog;

// The file dialog writes sizes and dates in the program's own language
// (the default locale), whatever language the machine's environment names:
// its file model alone would follow the machine's.
void useProgramLocaleTexts(QFileDialog& dialog);
