#pragma once
#include <QSet>
#include <QString>

// Names the output files of one run: the source's name up to its last dot, the marker
// "_quorvel_cn_." and the format, in the given folder or beside the source when the
// folder is empty, joined with "/". Two sources that would get the same name (a.png and
// a.jpg) never overwrite each other: later ones get "_2", "_3", ... after their base name.
class CompressionOutputNamer
{
public:
    QString outputPathFor(const QString& sourcePath, const QString& outputFolder,
                          const QString& format);
    // Marks a path as taken, e.g. the output of an earlier run that must survive this one.
    void reserve(const QString& outputPath);

private:
    static QString key(const QString& path);

    QSet<QString> m_taken;
};
