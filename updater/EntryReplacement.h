#pragma once
// Replaces top-level entries of an installation with those of an unpacked package so
// that a failure can be undone: the old entry is moved aside first, into a folder made
// for this update beside the installation, then the new one moved in; rollBack() puts
// every old entry back, and only commit() removes them.

#include <QList>
#include <QString>

class EntryReplacement
{
public:
    EntryReplacement(const QString& sourceFolder, const QString& destination);

    // Makes a new, empty aside folder; false when it cannot be made. No folder that
    // was there before is used or removed.
    bool begin();
    // Moves the entry of that name into the destination. On failure nothing of this
    // entry has changed.
    bool replace(const QString& name);
    // Undoes every replace() so far, newest first: the new entries go back to the source
    // folder and the old ones to their places. True when every old entry is back; the
    // aside folder is then removed. Otherwise it stays, with what could not be put back.
    bool rollBack();
    // Removes the old entries for good.
    void commit();

    QString lastError() const { return errorText; }
    QString asideFolderPath() const { return asideFolder; }

private:
    struct Replaced
    {
        QString name;
        bool hadOldEntry = false;
    };

    bool move(const QString& from, const QString& to);

    QString sourceFolder;
    QString destination;
    QString asideFolder;
    QList<Replaced> replaced;
    QString errorText;
};
