#pragma once

#include <QString>

#include <string>
#include <vector>

// Windows only: who may use a named pipe, read from the access list of the
// pipe's own security descriptor, and who this process runs as. Users are
// security identifiers in their text form ("S-1-5-21-...").

// Every user that an allowing entry of the pipe's access list names, in order;
// empty when the pipe cannot be opened or has no access list.
std::vector<std::string> PipeAccessAllowedTo(const QString& pipeName);

// The user of this process.
std::string CurrentUserSid();
