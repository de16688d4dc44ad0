#pragma once
#include <QSet>
#include <QString>
#include <QStringList>

// Names the output files of one run: the source's name up to its last dot, the marker
// "_quorvel_cn_." and the format, in the given folder or beside the source when the
// folder is empty, joined with "/". Two sources that would get the same name (a.png and
// a.jpg) never overwrite each other: later ones get "_2", "_3", ... after their base name.
// No output is ever named like one of the run's sources either: photo.png would otherwise
// be written over photo_quorvel_cn_.jpg, converted in the same run from the same folder.
class CompressionOutputNamer
{
public:
    // The sources of the whole run, every one of them, before the first name is given.
    explicit CompressionOutputNamer(const QStringList& runSources = QStringList());

    QString outputPathFor(const QString& sourcePath, const QString& outputFolder,
                          const QString& format);
    // Marks a path as taken, e.g. the output of an earlier run that must survive this one.
    void reserve(const QString& outputPath);

private:
    static QString key(const QString& path);

    QSet<QString> m_taken;
};
