#pragma once

// Start-up set-up of auth.db: registers Qt's default SQLite connection (it stays registered
// for the life of the process), creates the users and config tables and adds the columns an
// older users table lacks. Failures are logged; false when the database is unusable.
bool setUpAuthDatabase();

// The statements as stored in the database's schema.
extern const char* const kUsersTableStatement;
extern const char* const kConfigTableStatement;
