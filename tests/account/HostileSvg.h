#pragma once
// An SVG that names files of this computer in the ways a renderer would follow them: a FIFO
// and a local picture as <image> links (a plain path, a file: URL), the picture as a paint
// server, and a picture on another host. Drawn from the document alone it is an 80 x 60
// blue rectangle; anything red comes from the local picture.
#include <QByteArray>
#include <QString>

inline QByteArray svgNamingLocalFiles(const QString& fifo, const QString& localPicture)
{
    return QStringLiteral(
               "<?xml version='1.0'?>\n"
               "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'"
               " width='80' height='60'>"
               "<rect width='80' height='60' fill='blue'/>"
               "<image xlink:href='%1' width='80' height='60'/>"
               "<image xlink:href='%2' width='80' height='60'/>"
               "<image href='file://%2' width='80' height='60'/>"
               "<image xlink:href='http://elsewhere.example/remote.png' width='80' height='60'/>"
               "<rect width='10' height='10' style='fill: url(file://%2)'/>"
               "</svg>")
        .arg(fifo, localPicture)
        .toUtf8();
}
