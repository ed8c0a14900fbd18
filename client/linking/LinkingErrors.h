#pragma once

#include "Errors.h"

#include <functional>
#include <string>

// Where linking failures reach the user: by default the standard error message
// box. Returns the reporter that was installed before; an empty one restores
// the default.
using TLinkingErrorReporter = std::function<void(const std::string& message)>;
TLinkingErrorReporter SetLinkingErrorReporter(TLinkingErrorReporter reporter);
void ReportLinkingError(const std::string& message);
// For CallCatchingAll around linking work: the caught error's message, whatever was thrown.
void ReportCaughtLinkingError(const TCaughtError& error);
