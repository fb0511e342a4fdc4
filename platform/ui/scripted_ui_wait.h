#pragma once
#include <functional>

// Runs fn while each request of the scripted service is "on screen" (a user
// taking time to answer); an empty fn runs nothing.
void setScriptedUiWhileAsked(std::function<void()> fn);
