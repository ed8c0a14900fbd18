#pragma once

class TAlertForm;

// The settings key of a window's hold-still choice.
inline constexpr const char* HoldStillKey = "HoldStill";

// For a configured window whose rows move with alerts: its grid holds still
// under the pointer, timed by the window's clock, unless the user turned that
// off for this window; a checkable "Hold Still Under Pointer" entry in the
// window's menu switches it and remembers the choice. Reloading the window's
// choices (a layout loaded) reads it again into the grid and the menu. Other
// windows are left as they are.
void OfferHoldStill(TAlertForm& window);
