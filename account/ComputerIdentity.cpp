/*
 * Produces the per-computer identifier in order of preference. A function set through
 * setComputerIdentifierSource() comes first. Next is the machine id, from QSysInfo or from a
 * function set through setMachineIdSource(), hashed with a fixed prefix. Last is a random
 * identifier kept in a computer_id file under the home folder. Nothing is cached in memory, so
 * each call repeats the lookup and, without a machine id, rereads the file.
 */
#include "account/ComputerIdentity.h"

#include "core/LogCategories.h"
#include "core/PrivateFileWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSysInfo>

namespace {

std::function<QString()>& identifierSource()
{
    // A function-local static that stays empty until set; an empty function means the system's own
    // source is used.
    static std::function<QString()> source;
    return source;
}

std::function<QByteArray()>& machineIdSource()
{
    static std::function<QByteArray()> source;
    return source;
}

// Hashed so the machine id itself never leaves the computer, and every identifier has the
// same length whatever the system reports.
QString hashedIdentifier(const QByteArray& seed)
{
    return QString::fromLatin1(
        QCryptographicHash::hash("Vextora computer:" + seed, QCryptographicHash::Sha256).toHex());
}

QString storedIdentifierPath()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + QStringLiteral("/Vextora");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/computer_id");
}

QString storedRandomIdentifier()
{
    const QString path = storedIdentifierPath();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray kept = file.readAll().trimmed();
        // Only a 64-character value, the length hashedIdentifier() gives, is reused. A missing,
        // shorter or longer file gets a new identifier, which is then written to the file.
        if (kept.size() == 64)
            return QString::fromLatin1(kept);
    }
    QByteArray seed(32, Qt::Uninitialized);
    // 32 bytes filled as 8 quint32 values, then hashed like a machine id.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(seed.data()), seed.size() / 4);
    const QString identifier = hashedIdentifier(seed);
    QString error;
    // A failed write is only logged: this run still gets the identifier, but a later run that
    // finds no file makes a new one.
    if (!writePrivateFile(path, identifier.toLatin1(), &error))
        qCWarning(lcAuth()) << "无法保存计算机标识:" << error;
    return identifier;
}

QString systemIdentifier()
{
    const auto& source = machineIdSource();
    const QByteArray machineId = source ? source() : QSysInfo::machineUniqueId();
    return machineId.isEmpty() ? storedRandomIdentifier() : hashedIdentifier(machineId);
}

}  // namespace

QString computerIdentifier()
{
    const auto& source = identifierSource();
    return source ? source() : systemIdentifier();
}

QString computerHostName()
{
    return QSysInfo::machineHostName();
}

void setComputerIdentifierSource(std::function<QString()> source)
{
    identifierSource() = std::move(source);
}

void setMachineIdSource(std::function<QByteArray()> source)
{
    machineIdSource() = std::move(source);
}
