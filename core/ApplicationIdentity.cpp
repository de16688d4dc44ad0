#include "core/ApplicationIdentity.h"
#include "core/BuildInfo.h"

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
    QCoreApplication::setApplicationVersion(QLatin1String(BuildInfo::kApplicationVersion));
    QCoreApplication::setOrganizationDomain(QStringLiteral("vextora.example"));
}
