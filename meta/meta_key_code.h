#pragma once
#include <QString>

class TDataSource;

// Applies a fast-choice key code to the record of a meta source (the source
// itself or its edit source): for every meta field whose data-field name is
// dataField, the relation of the field's table alias names the field of the
// record that takes the key code. An alias without a relation raises
// "Не найдена связь для таблицы: " and the alias. Sources that are not meta
// sources are left alone.
void ApplyMetaKeyCode(TDataSource* source, const QString& dataField, const QString& keyCode);

// Makes ApplyMetaKeyCode the program-wide applier of the data-aware combo
// edits (through foundation/key_code_hook.h). Creating a meta source
// installs it when no applier is installed yet.
void InstallMetaKeyCodeApplier();
