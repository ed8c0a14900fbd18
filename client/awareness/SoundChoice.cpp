/*
 * Converts a sound choice between its stored text and a kind with an optional path, and finds the
 * built-in WAV files. Parsing and writing share one name table and one file prefix, so what one
 * writes the other can read. Text that is not recognised becomes a choice of no sound.
 */
#include "SoundChoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

struct TNamedKind {
    TSoundKind Kind;
    const char* Name;
};

constexpr TNamedKind NamedKinds[] = {
    { TSoundKind::None, "none" },
    { TSoundKind::Chime, "chime" },
    { TSoundKind::Ping, "ping" },
    { TSoundKind::Knock, "knock" },
    { TSoundKind::Speak, "speak" },
};

const QString FilePrefix = QStringLiteral("file:");

} // namespace

TSoundChoice ParseSoundChoice(const QString& text)
{
    const QString trimmed = text.trimmed();
    // The prefix must match in case, while the names below need not: " Chime " reads as the chime,
    // but "FILE:/a.wav" reads as none.
    if (trimmed.startsWith(FilePrefix)) {
        const QString path = trimmed.mid(FilePrefix.size());
        if (path.isEmpty())
            return {};
        return { TSoundKind::File, path };
    }
    for (const TNamedKind& named : NamedKinds) {
        if (trimmed.compare(QLatin1String(named.Name), Qt::CaseInsensitive) == 0)
            return { named.Kind, {} };
    }
    return {};
}

QString SoundChoiceText(const TSoundChoice& choice)
{
    // The name table has no entry for a file, so this kind is written before the search.
    if (choice.Kind == TSoundKind::File)
        return FilePrefix + choice.File;
    for (const TNamedKind& named : NamedKinds) {
        if (named.Kind == choice.Kind)
            return QLatin1String(named.Name);
    }
    return QStringLiteral("none");
}

QString BuiltInSoundFileName(TSoundKind kind)
{
    switch (kind) {
    case TSoundKind::Chime:
        return QStringLiteral("chime.wav");
    case TSoundKind::Ping:
        return QStringLiteral("ping.wav");
    case TSoundKind::Knock:
        return QStringLiteral("knock.wav");
    default:
        return {};
    }
}

QString InstalledSoundFolder()
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString candidates[] = {
        programFolder.filePath(QStringLiteral("sounds")),
        programFolder.filePath(QStringLiteral("../share/ravelle-alerts/sounds")),
    };
    // The first folder that holds the chime wins; the other sounds are not looked for.
    for (const QString& folder : candidates) {
        if (QFileInfo::exists(QDir(folder).filePath(BuiltInSoundFileName(TSoundKind::Chime))))
            return QDir::cleanPath(folder);
    }
    return {};
}
