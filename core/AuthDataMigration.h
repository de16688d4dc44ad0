#pragma once

// Carries the account database auth.db once from the data folder of the program's former
// name to that of its current name, so a stored login survives the rename. The marker
// auth_migrated in the new folder stops later copies while the old database exists. A
// database already in the new folder is kept as auth_backup.db. Runs at every start,
// after the application identity is set; leaves the application name at the current name.
// Never fails start-up: problems are logged as debug messages and retried next start.
void migrateAuthData();
