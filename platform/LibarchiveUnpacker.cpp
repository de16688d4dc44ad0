#include "platform/LibarchiveUnpacker.h"

#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace platform {

namespace {

struct ReaderCloser
{
    void operator()(archive* reader) const { archive_read_free(reader); }
};
struct WriterCloser
{
    void operator()(archive* writer) const { archive_write_free(writer); }
};
using Reader = std::unique_ptr<archive, ReaderCloser>;
using Writer = std::unique_ptr<archive, WriterCloser>;

QString libraryText(archive* handle)
{
    const char* text = archive_error_string(handle);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

Reader newZipReader()
{
    Reader reader(archive_read_new());
    archive_read_support_format_zip(reader.get());
    return reader;
}

bool openZip(archive* reader, const QString& zipPath)
{
    return archive_read_open_filename(reader, QFile::encodeName(zipPath).constData(), 64 * 1024)
        == ARCHIVE_OK;
}

QString entryName(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char* local = archive_entry_pathname(entry))
        return QString::fromLocal8Bit(local);
    return QString();
}

bool isPlainEntry(archive_entry* entry)
{
    const auto type = archive_entry_filetype(entry);
    return (type == AE_IFREG || type == AE_IFDIR) && archive_entry_hardlink(entry) == nullptr;
}

}  // namespace

bool LibarchiveUnpacker::unpack(const QString& zipPath, const QString& folder)
{
    return checkEntries(zipPath) && extractEntries(zipPath, folder);
}

bool LibarchiveUnpacker::checkEntries(const QString& zipPath)
{
    Reader reader = newZipReader();
    if (!openZip(reader.get(), zipPath))
        return fail(QStringLiteral("Archive open failed: ") + libraryText(reader.get()));
    archive_entry* entry = nullptr;
    int result = ARCHIVE_OK;
    while ((result = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const QString name = entryName(entry);
        if (!isSafeEntryName(name))
            return fail(QStringLiteral("Unsafe entry name in package: ") + name);
        if (!isPlainEntry(entry))
            return fail(QStringLiteral("Link or special file in package: ") + name);
        archive_read_data_skip(reader.get());
    }
    if (result != ARCHIVE_EOF)
        return fail(QStringLiteral("Archive read failed: ") + libraryText(reader.get()));
    return true;
}

bool LibarchiveUnpacker::extractEntries(const QString& zipPath, const QString& folder)
{
    Reader reader = newZipReader();
    if (!openZip(reader.get(), zipPath))
        return fail(QStringLiteral("Archive open failed: ") + libraryText(reader.get()));
    Writer writer(archive_write_disk_new());
    // Target paths are absolute by construction (folder + checked name), so the
    // no-absolute-paths check stays off; the names were checked in the first pass.
    archive_write_disk_set_options(writer.get(),
                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                       | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME);
    const QString base = QDir::cleanPath(folder) + QLatin1Char('/');
    archive_entry* entry = nullptr;
    int result = ARCHIVE_OK;
    while ((result = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const QString name = entryName(entry);
        if (!isSafeEntryName(name) || !isPlainEntry(entry))
            return fail(QStringLiteral("Unsafe entry in package: ") + name);
        const QByteArray target = QFile::encodeName(base + name);
        archive_entry_copy_pathname(entry, target.constData());
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
            return fail(QStringLiteral("Writing entry failed: ") + libraryText(writer.get()));
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int read = ARCHIVE_OK;
        while ((read = archive_read_data_block(reader.get(), &block, &size, &offset))
               == ARCHIVE_OK) {
            if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
                return fail(QStringLiteral("Writing entry failed: ") + libraryText(writer.get()));
        }
        if (read != ARCHIVE_EOF)
            return fail(QStringLiteral("Archive read failed: ") + libraryText(reader.get()));
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            return fail(QStringLiteral("Writing entry failed: ") + libraryText(writer.get()));
    }
    if (result != ARCHIVE_EOF)
        return fail(QStringLiteral("Archive read failed: ") + libraryText(reader.get()));
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return fail(QStringLiteral("Writing entry failed: ") + libraryText(writer.get()));
    return true;
}

}  // namespace platform
