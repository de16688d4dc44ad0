#include "core/SettingsManager.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QThread>

#include "core/DamagedFile.h"
#include "core/FileKind.h"
#include "core/LogCategories.h"
#include "core/PrivateFileWriter.h"
#include "core/SettingsGroup.h"

#include <algorithm>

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

// Whether the INI reader would take what follows the line into this line's value: a quote
// left open (a quote opens anywhere in a value, a backslash escapes the next character and
// an unquoted ';' starts a comment), or a backslash at the very end, which joins the next
// line. A rewrite would then fold the keys of the lines that follow into that value.
bool valueRunsOnPastItsLine(QStringView line)
{
    if (line.endsWith(u'\r'))
        line.chop(1);
    const QStringView trimmed = line.trimmed();
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0 || trimmed.startsWith(u'[') || trimmed.startsWith(u';'))
        return false;
    bool quoted = false;
    for (qsizetype i = equals + 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'\\') {
            if (++i == line.size())
                return true;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (c == u';' && !quoted) {
            return false;
        }
    }
    return quoted;
}

bool someValueRunsOnPastItsLine(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    return std::any_of(lines.cbegin(), lines.cend(),
                       [](const QString& line) { return valueRunsOnPastItsLine(line); });
}

// Whether the INI reader finds lines it cannot parse (and drops them when it writes the file
// again). It parses lazily: only reading every key finds every such line.
bool iniReaderFindsBadLines(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.allKeys();
    return settings.status() == QSettings::FormatError;
}

// Qt's INI reader reads a file that begins with a UTF-8 byte order mark as UTF-8 all the same
// but reports a format error for the mark itself, so it is shown the rest alone (in an
// owner-only temporary file). What cannot be shown is not held against the file.
bool iniReaderFindsBadLines(const QString& path, const QByteArray& content)
{
    static const QByteArray utf8Mark("\xef\xbb\xbf");
    if (!content.startsWith(utf8Mark))
        return iniReaderFindsBadLines(path);
    QTemporaryFile rest(QDir::tempPath() + QStringLiteral("/settings-XXXXXX.ini"));
    const QByteArray withoutMark = content.mid(utf8Mark.size());
    if (!rest.open() || rest.write(withoutMark) != withoutMark.size() || !rest.flush())
        return false;
    return iniReaderFindsBadLines(rest.fileName());
}

// Why the INI store cannot read the file (whose bytes are content) as it stands, or empty when
// it can: NUL bytes and invalid UTF-8 (read as replacement characters and written back as
// such), values that run on past their line, and lines it cannot parse.
QString damageOf(const QString& path, const QByteArray& content)
{
    // Stateless, so that a character cut off at the end counts as invalid too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(content);
    if (text.contains(QChar::Null))
        return QStringLiteral("NUL bytes");
    if (utf8.hasError())
        return QStringLiteral("invalid UTF-8");
    if (someValueRunsOnPastItsLine(text))
        return QStringLiteral("a value running on past its line");
    if (iniReaderFindsBadLines(path, content))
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
    if (moveNonRegularFileAside())
        return;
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

// The INI store opens the file at every call: a FIFO there would hold the start in open()
// for ever, and a device might never end. Whatever stands there that is no regular file is
// moved aside as it is (never opened), and the store begins a new file.
bool SettingsManager::moveNonRegularFileAside()
{
    const QString path = settingsFilePath();
    if (!isSpecialFile(path))
        return false;
    QString keptPath;
    if (keepDamagedFile(path, DamagedFileKeeping::Move, &keptPath))
        qCWarning(lcMain) << "Settings file" << path << "is no regular file; it is moved to"
                          << keptPath << "as it is, and a new settings file is begun";
    else
        qCWarning(lcMain) << "Settings file" << path << "is no regular file and could not be"
                          << "moved to" << keptPath;
    return true;
}

// Every writer rewrites the whole file from what the INI store could read of it, so a file
// it cannot read as it stands is copied aside before anything is written in this process.
// A start that writes nothing (the day's code count is already today's) leaves the damage
// as it was: its bytes are kept once, not again at every start.
void SettingsManager::copyDamagedFileAside()
{
    const QString path = settingsFilePath();
    QFile file(path);
    if (!isRegularFile(path) || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = file.readAll();
    file.close();
    const QString damage = damageOf(path, content);
    if (damage.isEmpty())
        return;
    const QString keptBefore = keptCopyOf(path, content);
    if (!keptBefore.isEmpty()) {
        qCWarning(lcMain) << "Settings file" << path << "is damaged (" << damage
                          << "); a copy of it is already kept as" << keptBefore;
        return;
    }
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
    if (!isRegularFile(path) || !file.open(QIODevice::ReadOnly | QIODevice::Text))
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
