#pragma once
// Makes the move of an unpacked update into the installation fail part-way, in a way
// that holds for root as well. Called once the first entry is in place (the progress
// has passed 50), it puts a folder into the aside folder under each name still to be
// moved, so that the next old entry cannot be put aside. With takingBackToo, a file also
// stands in the unpacking folder under each name already moved, so that the new entries
// cannot be taken back and the installation cannot be restored.
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

// The folders beside the installation named after it and the kind ("temp", "old").
inline QStringList siblingsOf(const QString& destination, const QString& kind)
{
    const QFileInfo installation(destination);
    QStringList found;
    const QStringList names = installation.dir().entryList(
        {installation.fileName() + QLatin1Char('_') + kind + QStringLiteral("-*")},
        QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        found << installation.dir().filePath(name);
    return found;
}

struct MoveBlock
{
    QString unpackingFolder;
    QString asideFolder;
    bool placed = false;
};

inline MoveBlock blockTheRestOfTheMove(const QString& destination, bool takingBackToo)
{
    MoveBlock block{siblingsOf(destination, QStringLiteral("temp")).value(0),
                    siblingsOf(destination, QStringLiteral("old")).value(0)};
    if (block.unpackingFolder.isEmpty() || block.asideFolder.isEmpty())
        return block;
    const QStringList remaining =
        QDir(block.unpackingFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString& name : remaining) {
        if (!writeFile(block.asideFolder + QLatin1Char('/') + name + QStringLiteral("/block"), "x"))
            return block;
    }
    if (takingBackToo) {
        // Everything in the installation that is not still to come: the entries already
        // moved in among them.
        const QStringList installed =
            QDir(destination).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QString& name : installed) {
            if (!remaining.contains(name)
                && !writeFile(block.unpackingFolder + QLatin1Char('/') + name, "in the way"))
                return block;
        }
    }
    block.placed = true;
    return block;
}
