#pragma once

class TQnMetaScript;
class TQnRichEdit;

// Sets up an editor of scripts and SQL: Courier New 9, the keywords in
// black, strings and comments, and the variables of the environment (when
// given) as red rules offered by "Вставить переменную".
void SetupScriptColouring(TQnRichEdit& editor, const TQnMetaScript* component);
