#pragma once
#include <functional>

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
