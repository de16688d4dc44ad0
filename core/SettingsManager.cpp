#include "core/SettingsManager.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>

#include "core/DamagedFile.h"
#include "core/FileKind.h"
#include "core/LogCategories.h"
#include "core/PrivateFileWriter.h"
#include "core/SettingsGroup.h"

namespace {

SettingsManager* s_instance = nullptr;

const QString kWatermark = QStringLiteral("Watermark");
const QString kDefault = QStringLiteral("Default");
const QString kMember = QStringLiteral("Member");
const QString kVerification = QStringLiteral("Verification");
const QString kGeneral = QStringLiteral("General");

// What a duplicate-General walk of settings.ini found.
struct GeneralMerge
{
    int headerCount = 0;
    QMap<QString, QString> generalValues;  // sorted by UTF-16 code units
    QStringList keptLines;
};

GeneralMerge mergeGeneralSections(const QStringList& lines)
{
    GeneralMerge merge;
    bool insideGeneral = false;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed == QLatin1String("[General]")) {
            ++merge.headerCount;
            insideGeneral = true;
        } else if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            merge.keptLines << line;
            insideGeneral = false;
        } else if (!insideGeneral) {
            merge.keptLines << line;
        } else if (trimmed.contains(QLatin1Char('='))) {
            const int equals = line.indexOf(QLatin1Char('='));
            merge.generalValues.insert(line.left(equals).trimmed(), line.mid(equals + 1));
        }
    }
    return merge;
}

// Why the INI store cannot read the file as it stands, or empty when it can: NUL bytes
// and invalid UTF-8 (read as replacement characters and written back as such), and lines
// it cannot parse (dropped when it writes the file again).
QString damageOf(const QString& path)
{
    QFile file(path);
    if (!isRegularFile(path) || !file.open(QIODevice::ReadOnly))
        return QString();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(file.readAll());
    if (text.contains(QChar::Null))
        return QStringLiteral("NUL bytes");
    if (utf8.hasError())
        return QStringLiteral("invalid UTF-8");
    // The store parses lazily: only reading every key finds every line it cannot parse.
    QSettings settings(path, QSettings::IniFormat);
    settings.allKeys();
    if (settings.status() == QSettings::FormatError)
        return QStringLiteral("lines the INI format cannot parse");
    return QString();
}

QStringList mergedLines(const GeneralMerge& merge)
{
    QStringList lines{QStringLiteral("[General]")};
    for (auto it = merge.generalValues.cbegin(); it != merge.generalValues.cend(); ++it)
        lines << it.key() + QLatin1Char('=') + it.value();
    return lines + merge.keptLines;
}

}  // namespace

SettingsManager* SettingsManager::instance()
{
    if (!s_instance)
        s_instance = new SettingsManager();
    return s_instance;
}

void SettingsManager::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

SettingsManager::SettingsManager()
{
    copyDamagedFileAside();
    repairDuplicateGeneralSections();
}

QString SettingsManager::settingsFilePath() const
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + QStringLiteral("/Vextora");
    const QString path = folder + QStringLiteral("/settings.ini");
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    return path;
}

int SettingsManager::systemThreadCount() const
{
    return qMax(1, QThread::idealThreadCount());
}

// Every writer rewrites the whole file from what the INI store could read of it, so a file
// it cannot read as it stands is copied aside before anything is written in this process.
void SettingsManager::copyDamagedFileAside()
{
    const QString path = settingsFilePath();
    const QString damage = damageOf(path);
    if (damage.isEmpty())
        return;
    QString keptPath;
    if (keepDamagedFile(path, DamagedFileKeeping::Copy, &keptPath))
        qCWarning(lcMain) << "Settings file" << path << "is damaged (" << damage
                          << "); a copy of it is kept as" << keptPath;
    else
        qCWarning(lcMain) << "Settings file" << path << "is damaged (" << damage
                          << ") and could not be copied to" << keptPath;
}

// Older versions could leave several "[General]" sections, of which QSettings reads only one.
// Their keys are merged into one section at the top; the file is replaced atomically so an
// interrupted rewrite cannot lose the settings.
void SettingsManager::repairDuplicateGeneralSections()
{
    const QString path = settingsFilePath();
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QString content = QString::fromUtf8(file.readAll());
    file.close();

    const GeneralMerge merge = mergeGeneralSections(content.split(QLatin1Char('\n')));
    if (merge.headerCount < 2)
        return;

    writePrivateFile(path, mergedLines(merge).join(QLatin1Char('\n')).toUtf8());
}

bool SettingsManager::saveWatermarkSettings(bool enabled, bool isTextWatermark, const QString& text,
                                            const QString& font, int fontSize,
                                            const QColor& textColor, int textOpacity, int position,
                                            int offsetX, int offsetY, const QString& imagePath,
                                            int imageOpacity, int imageSize, int imagePosition,
                                            int imageOffsetX, int imageOffsetY)
{
    SettingsGroup group(settingsFilePath(), kWatermark, SettingsGroup::Access::Write);
    group.set(QStringLiteral("enabled"), enabled);
    group.set(QStringLiteral("isTextWatermark"), isTextWatermark);
    group.set(QStringLiteral("text"), text);
    group.set(QStringLiteral("font"), font);
    group.set(QStringLiteral("fontSize"), fontSize);
    group.set(QStringLiteral("textColor"), textColor.name());
    group.set(QStringLiteral("textOpacity"), textOpacity);
    group.set(QStringLiteral("position"), position);
    group.set(QStringLiteral("offsetX"), offsetX);
    group.set(QStringLiteral("offsetY"), offsetY);
    group.set(QStringLiteral("imagePath"), imagePath);
    group.set(QStringLiteral("imageOpacity"), imageOpacity);
    group.set(QStringLiteral("imageSize"), imageSize);
    group.set(QStringLiteral("imagePosition"), imagePosition);
    group.set(QStringLiteral("imageOffsetX"), imageOffsetX);
    group.set(QStringLiteral("imageOffsetY"), imageOffsetY);
    return group.sync();
}

void SettingsManager::loadWatermarkSettings(bool& enabled, bool& isTextWatermark, QString& text,
                                            QString& font, int& fontSize, QColor& textColor,
                                            int& textOpacity, int& position, int& offsetX,
                                            int& offsetY, QString& imagePath, int& imageOpacity,
                                            int& imageSize, int& imagePosition, int& imageOffsetX,
                                            int& imageOffsetY) const
{
    const SettingsGroup group(settingsFilePath(), kWatermark);
    enabled = group.flag(QStringLiteral("enabled"), false);
    isTextWatermark = group.flag(QStringLiteral("isTextWatermark"), true);
    text = group.text(QStringLiteral("text"), QStringLiteral("水印文字"));
    font = group.text(QStringLiteral("font"), QStringLiteral("Microsoft YaHei"));
    fontSize = group.number(QStringLiteral("fontSize"), 16);
    textColor =
        QColor::fromString(group.text(QStringLiteral("textColor"), QStringLiteral("#000000")));
    textOpacity = group.number(QStringLiteral("textOpacity"), 70);
    position = group.number(QStringLiteral("position"), 0);
    offsetX = group.number(QStringLiteral("offsetX"), 0);
    offsetY = group.number(QStringLiteral("offsetY"), 0);
    imagePath = group.text(QStringLiteral("imagePath"));
    imageOpacity = group.number(QStringLiteral("imageOpacity"), 70);
    imageSize = group.number(QStringLiteral("imageSize"), 100);
    imagePosition = group.number(QStringLiteral("imagePosition"), 0);
    imageOffsetX = group.number(QStringLiteral("imageOffsetX"), 0);
    imageOffsetY = group.number(QStringLiteral("imageOffsetY"), 0);
}

QString SettingsManager::defaultSavePathText()
{
    return QStringLiteral("默认：原文件同级目录");
}

bool SettingsManager::saveDefaultSettings(const QString& savePath, int quality,
                                          const QString& format, bool keepMetadata)
{
    SettingsGroup group(settingsFilePath(), kDefault, SettingsGroup::Access::Write);
    group.set(QStringLiteral("SavePath"), savePath);
    group.set(QStringLiteral("Quality"), quality);
    group.set(QStringLiteral("Format"), format);
    group.set(QStringLiteral("KeepMetadata"), keepMetadata);
    return group.sync();
}

void SettingsManager::loadDefaultSettings(QString& savePath, int& quality, QString& format,
                                          bool& keepMetadata) const
{
    savePath = defaultSavePath();
    quality = defaultQuality();
    format = defaultFormat();
    keepMetadata = this->keepMetadata();
}

QString SettingsManager::defaultSavePath() const
{
    const QString path = SettingsGroup(settingsFilePath(), kDefault)
                             .text(QStringLiteral("SavePath"), defaultSavePathText());
    return path.isEmpty() ? defaultSavePathText() : path;
}

int SettingsManager::defaultQuality() const
{
    return SettingsGroup(settingsFilePath(), kDefault).number(QStringLiteral("Quality"), 80);
}

int SettingsManager::defaultScale() const
{
    return SettingsGroup(settingsFilePath(), kDefault).number(QStringLiteral("Scale"), 100);
}

QString SettingsManager::defaultFormat() const
{
    return SettingsGroup(settingsFilePath(), kDefault)
        .text(QStringLiteral("Format"), QStringLiteral("webp"));
}

bool SettingsManager::keepMetadata() const
{
    return SettingsGroup(settingsFilePath(), kDefault).flag(QStringLiteral("KeepMetadata"), true);
}

bool SettingsManager::saveMemberSettings(int conversionThreads, int uploadThreads,
                                         bool cloudUploadEnabled, bool batchDownloadEnabled)
{
    SettingsGroup group(settingsFilePath(), kMember, SettingsGroup::Access::Write);
    group.set(QStringLiteral("ConversionThreads"), conversionThreads);
    group.set(QStringLiteral("UploadThreads"), uploadThreads);
    group.set(QStringLiteral("CloudUploadEnabled"), cloudUploadEnabled);
    group.set(QStringLiteral("BatchDownloadEnabled"), batchDownloadEnabled);
    return group.sync();
}

void SettingsManager::loadMemberSettings(int& conversionThreads, int& uploadThreads,
                                         bool& cloudUploadEnabled, bool& batchDownloadEnabled) const
{
    const SettingsGroup group(settingsFilePath(), kMember);
    conversionThreads = group.number(QStringLiteral("ConversionThreads"), 1);
    uploadThreads = group.number(QStringLiteral("UploadThreads"), 1);
    cloudUploadEnabled = group.flag(QStringLiteral("CloudUploadEnabled"), false);
    batchDownloadEnabled = group.flag(QStringLiteral("BatchDownloadEnabled"), true);
}

int SettingsManager::conversionThreads() const
{
    return SettingsGroup(settingsFilePath(), kMember)
        .number(QStringLiteral("ConversionThreads"), 1);
}

int SettingsManager::uploadThreads() const
{
    return SettingsGroup(settingsFilePath(), kMember).number(QStringLiteral("UploadThreads"), 1);
}

bool SettingsManager::isCloudUploadEnabled() const
{
    return SettingsGroup(settingsFilePath(), kMember)
        .flag(QStringLiteral("CloudUploadEnabled"), false);
}

int SettingsManager::verificationCount() const
{
    return SettingsGroup(settingsFilePath(), kVerification).number(QStringLiteral("Count"), 0);
}

QDate SettingsManager::verificationLastDate() const
{
    const QString text =
        SettingsGroup(settingsFilePath(), kVerification).text(QStringLiteral("LastDate"));
    return text.isEmpty() ? QDate() : QDate::fromString(text, Qt::ISODate);
}

void SettingsManager::saveVerificationState(int count, const QDate& date)
{
    SettingsGroup group(settingsFilePath(), kVerification, SettingsGroup::Access::Write);
    group.set(QStringLiteral("Count"), count);
    group.set(QStringLiteral("LastDate"), date.toString(Qt::ISODate));
}

QString SettingsManager::lastOpenDir() const
{
    return SettingsGroup(settingsFilePath(), kGeneral)
        .text(QStringLiteral("LastOpenDir"), QDir::homePath());
}

void SettingsManager::setLastOpenDir(const QString& dir)
{
    SettingsGroup(settingsFilePath(), kGeneral, SettingsGroup::Access::Write)
        .set(QStringLiteral("LastOpenDir"), dir);
}
