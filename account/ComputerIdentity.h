#pragma once
#include <functional>

#include <QByteArray>
#include <QString>

// The per-computer identifier: an opaque text, the same on every run of one computer. It is
// sent as pcguid and keys the field cipher of the saved login, so it must never change.
// Derived from the system's machine id, hashed to 64 hexadecimal characters; where the system
// has none, a random one is made once and kept (owner-only) in the product folder.
QString computerIdentifier();

// The computer's host name, sent as pcname.
QString computerHostName();

// Replaces where computerIdentifier() comes from (tests); an empty function restores the
// system's own.
void setComputerIdentifierSource(std::function<QString()> source);

// Replaces where the system's own identifier reads the machine id (tests: a system that has
// none); an empty function restores QSysInfo::machineUniqueId.
void setMachineIdSource(std::function<QByteArray()> source);
