#pragma once

#include <QString>
#include <QStringList>

// Where the deployment's Mevra.ini is looked for, in this order: the working
// folder (the file's own rule), then Corvane/Mevra.ini in the user's
// configuration folder, for a copy started from the desktop menu, whose
// working folder is arbitrary.
QStringList ConfigFileCandidates();

// The first of the candidates that exists as a file; empty when none does.
QString FindConfigFile(const QStringList& candidates);

// The one message shown when no candidate exists: every place looked in.
QString MissingConfigMessage(const QStringList& candidates);
