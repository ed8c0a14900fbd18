// Writes batches of alerts into the journal named on the command line until it
// is killed, printing "written N" after every batch that is on disk.
#include "JournalWriter.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: JournalCrashHelper JOURNAL\n");
        return 2;
    }
    TJournalWriterOptions options;
    options.Path = QString::fromLocal8Bit(argv[1]);
    options.BatchMaxAlerts = 1000;
    QString error;
    const auto writer = TJournalWriter::Open(options, &error);
    if (!writer) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    for (long long batch = 0;; ++batch) {
        for (int i = 0; i < 1000; ++i) {
            // Now, not a fixed time: retention would remove alerts older than 30 days.
            writer->Push({ QDateTime::currentMSecsSinceEpoch(), "QS", QStringLiteral("Quick"),
                "QS\r\nsymbol=B" + std::to_string(batch) + "&last=" + std::to_string(i) + "&pad="
                    + std::string(200, 'x') });
        }
        if (!writer->Flush())
            return 1;
        std::printf("written %llu\n", static_cast<unsigned long long>(writer->Written()));
        std::fflush(stdout);
    }
}
