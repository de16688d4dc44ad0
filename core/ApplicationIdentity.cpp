#include "core/ApplicationIdentity.h"

#include <QCoreApplication>

QString currentApplicationName()
{
    // Passed through translation like every other user-visible name; no translator is
    // installed, so it stays as written.
    return QCoreApplication::translate("QApplication", "Halvane");
}

QString formerApplicationName()
{
    return QStringLiteral("Vextora");
}

void applyApplicationIdentity()
{
    QCoreApplication::setApplicationName(currentApplicationName());
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("vextora.example"));
}
