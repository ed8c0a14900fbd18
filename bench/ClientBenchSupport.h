#pragma once

#include <ctime>
#include <string>
#include <vector>

// What the benchmarks that run the whole client share.

// Processor time of this process, every thread, in seconds.
inline double ProcessCpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// The Mevra.ini of a benchmark's windows, one section a window in order; a
// window names its Category and its Display keyword (empty: quick-strike).
template <typename TWindow>
std::string IniText(const std::vector<TWindow>& windows)
{
    std::string text = "[General]\nwindow count=" + std::to_string(windows.size()) + "\n";
    for (std::size_t i = 0; i < windows.size(); ++i) {
        text += "[Alert Window " + std::to_string(i) + "]\nsubscription=" + windows[i].Category + "\n";
        if (*windows[i].Display)
            text += std::string("display=") + windows[i].Display + "\n";
    }
    return text;
}
