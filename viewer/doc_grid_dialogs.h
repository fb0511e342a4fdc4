#pragma once

// Document grids open the record edit dialog and the user filter of their
// meta source through these adapters; called once at start-up.
void InstallDocGridDialogs();
