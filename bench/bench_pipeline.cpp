// Drives the file pipeline for the comparison script:
//   bench_pipeline seal OUTPUT INPUT...     seal the inputs into OUTPUT
//   bench_pipeline open INPUT FOLDER        open INPUT into FOLDER
// The key is a fixed benchmark key; exit status 0 on success.
#include "pipeline/EnkripsiDuvez.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const QByteArray kunci = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    EnkripsiDuvez pipeline;
    if (a.size() >= 4 && a.at(1) == QLatin1String("seal")) {
        QStringList masukan;
        for (int i = 3; i < a.size(); ++i)
            masukan << QFileInfo(a.at(i)).absoluteFilePath();
        return pipeline.tutupFile(masukan, QFileInfo(a.at(2)).absoluteFilePath(), kunci) ? 0 : 1;
    }
    if (a.size() == 4 && a.at(1) == QLatin1String("open"))
        return pipeline.bukaFile(QString(), QFileInfo(a.at(2)).absoluteFilePath(), a.at(3), QString(), kunci) ? 0 : 1;
    std::fprintf(stderr, "usage: bench_pipeline seal OUTPUT INPUT... | open INPUT FOLDER\n");
    return 2;
}
