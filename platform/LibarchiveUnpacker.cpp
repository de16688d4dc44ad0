#include "platform/LibarchiveUnpacker.h"

#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <cstring>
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

// Only the reader that starts from the central directory: it sees every entry's Unix
// mode, and a package whose directory is gone (a cut download) is not read at all. The
// streaming reader would guess its way through the local headers instead.
Reader newZipReader()
{
    Reader reader(archive_read_new());
    archive_read_support_format_zip_seekable(reader.get());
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

// The central-directory reader does not take a package without entries. Such a package is
// its end record alone (with its comment, if any): the streaming reader finds no entry in
// it, and nothing follows the record. Anything else the central-directory reader could
// not open is unreadable, not empty, even where it starts like an empty package.
bool holdsNoEntries(const QString& zipPath)
{
    QFile file(zipPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 endRecordSize = 22;
    const QByteArray record = file.read(endRecordSize);
    if (record.size() != endRecordSize || !record.startsWith(QByteArray("PK\x05\x06", 4)))
        return false;
    const auto commentSize = static_cast<unsigned char>(record.at(20))
        | (static_cast<unsigned char>(record.at(21)) << 8);
    if (file.size() != endRecordSize + commentSize)
        return false;
    Reader reader(archive_read_new());
    archive_read_support_format_zip_streamable(reader.get());
    archive_entry* entry = nullptr;
    return openZip(reader.get(), zipPath)
        && archive_read_next_header(reader.get(), &entry) == ARCHIVE_EOF;
}

// A write that fell short (a full disk) comes back as a warning, not as an error.
bool wroteWhole(la_ssize_t result, size_t size)
{
    return result == ARCHIVE_OK || (result > 0 && static_cast<size_t>(result) == size);
}

QString writeFailure(archive* writer, const QString& name)
{
    QString text = QStringLiteral("Writing %1 failed: %2").arg(name, libraryText(writer));
    if (const int code = archive_errno(writer); code > 0)
        text += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(code)));
    return text;
}

}  // namespace

bool LibarchiveUnpacker::unpack(const QString& zipPath, const QString& folder)
{
    // Only a package the central-directory reader cannot open may be an empty one: a sound
    // package can start with what looks like an empty package.
    if (!openZip(newZipReader().get(), zipPath) && holdsNoEntries(zipPath))
        return true;
    return checkPackage(zipPath) && extractEntries(zipPath, folder);
}

bool LibarchiveUnpacker::checkPackage(const QString& zipPath)
{
    Reader reader = newZipReader();
    if (!openZip(reader.get(), zipPath))
        return failUnreadable(QStringLiteral("Archive open failed: ") + libraryText(reader.get()));
    archive_entry* entry = nullptr;
    int result = ARCHIVE_OK;
    while ((result = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const QString name = entryName(entry);
        if (!isSafeEntryName(name))
            return fail(QStringLiteral("Unsafe entry name in package: ") + name);
        if (!isPlainEntry(entry))
            return fail(QStringLiteral("Link or special file in package: ") + name);
        // Read to the end: the sizes and the checksum are only checked there.
        if (!readToEnd(reader.get()))
            return failUnreadable(QStringLiteral("Archive read failed: ") + name
                                  + QStringLiteral(": ") + libraryText(reader.get()));
    }
    if (result != ARCHIVE_EOF)
        return failUnreadable(QStringLiteral("Archive read failed: ") + libraryText(reader.get()));
    return true;
}

bool LibarchiveUnpacker::readToEnd(archive* reader)
{
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int read = ARCHIVE_OK;
    while ((read = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
    }
    return read == ARCHIVE_EOF;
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
        // No set-id or sticky bit and no write bit for others ever reaches the disk, not
        // even in the unpacking folder; the installer sets the final modes.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        // Every result counts: a warning here is a file that is not what the package holds.
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return fail(writeFailure(writer.get(), name));
        if (!copyData(reader.get(), writer.get(), entry, name))
            return false;
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return fail(writeFailure(writer.get(), name));
    }
    if (result != ARCHIVE_EOF)
        return fail(QStringLiteral("Archive read failed: ") + libraryText(reader.get()));
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return fail(writeFailure(writer.get(), QStringLiteral("the package")));
    return true;
}

bool LibarchiveUnpacker::copyData(archive* reader, archive* writer, archive_entry* entry,
                                  const QString& name)
{
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    la_int64_t written = 0;
    int read = ARCHIVE_OK;
    while ((read = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
        if (!wroteWhole(archive_write_data_block(writer, block, size, offset), size))
            return fail(writeFailure(writer, name));
        written += static_cast<la_int64_t>(size);
    }
    if (read != ARCHIVE_EOF)
        return fail(QStringLiteral("Archive read failed: ") + name + QStringLiteral(": ")
                    + libraryText(reader));
    if (archive_entry_size_is_set(entry) && written != archive_entry_size(entry))
        return fail(QStringLiteral("Writing %1 failed: %2 of %3 bytes written")
                        .arg(name)
                        .arg(written)
                        .arg(archive_entry_size(entry)));
    return true;
}

}  // namespace platform
