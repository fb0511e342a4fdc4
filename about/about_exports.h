#pragma once
// The three entry points of the about module (dll/libabout.so beside the
// program). Strings are zero-terminated UTF-8, owned by the caller and read
// only during the call. Every entry point shows its box modally and returns
// nothing; no exception leaves the module.

#if defined(VESK_ABOUT_BUILD)
#define VESK_ABOUT_EXPORT __attribute__((visibility("default")))
#else
#define VESK_ABOUT_EXPORT
#endif

extern "C" {

using AboutApplicationProc = void (*)(const char* title, const char* text, const char* pictureFile,
                                      bool proportional, bool stretch);
using ShowAboutProc = void (*)(const char* configFile);
using ProgrammAboutProc = void (*)(const char* title, const char* text);

VESK_ABOUT_EXPORT void AboutApplication(const char* title, const char* text, const char* pictureFile,
                                        bool proportional, bool stretch);
VESK_ABOUT_EXPORT void ShowAbout(const char* configFile);
VESK_ABOUT_EXPORT void ProgrammAbout(const char* title, const char* text);
}

// The version the module carries, also exported for the program's about line.
extern "C" VESK_ABOUT_EXPORT const char* AboutLibraryVersion();
