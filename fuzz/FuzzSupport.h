#pragma once

#include "FuzzCore.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class TAlertForm;
class TMainConnection;

// What the targets with windows share.

// Creates the headless QApplication once (offscreen platform), as
// InitializeFuzzCoreApplication does its core application.
void InitializeFuzzApplication(int* argc, char*** argv);

// One alert window of every kind in the table of kinds, listening to the given
// session manager and configured much as the demo configures it, each from the
// section named after its kind in one Mevra.ini written once per process; a
// kind without a section fails the run. The subscriptions differ, so a
// block reaches one kind. The windows go with this object, which must be
// destroyed before the session manager.
class TEveryKindWindows {
public:
    explicit TEveryKindWindows(TMainConnection& connection);
    ~TEveryKindWindows();
    TEveryKindWindows(const TEveryKindWindows&) = delete;
    TEveryKindWindows& operator=(const TEveryKindWindows&) = delete;

    std::size_t Count() const { return m_windows.size(); }
    TAlertForm& operator[](std::size_t index) const { return *m_windows[index]; }
    const std::vector<std::string>& Subscriptions() const { return m_subscriptions; }
    // Leaves every window's list, and the grid showing it, as a new window's:
    // windows kept for the next input instead of made anew for each.
    void EmptyLists() const;

private:
    std::vector<std::unique_ptr<TAlertForm>> m_windows;
    std::vector<std::string> m_subscriptions;
};

// Whether this input should also be painted: the first of the process and one
// in every `every` after it. Painting costs many times what the rest of an
// input does; running an input alone, as a reproduction does, always paints.
bool PaintThisInput(unsigned every);
