#pragma once
#include <QString>

// The program's identity. The per-user data and cache folders are named after the
// application name, so changing it moves them (see migrateAuthData).
QString currentApplicationName();
QString formerApplicationName();

// Sets application name, version and organisation domain, in that order.
void applyApplicationIdentity();
