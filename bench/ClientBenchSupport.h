#pragma once

#include <ctime>
#ifdef _WIN32
#include <windows.h>
#endif
#include <string>
#include <vector>

// What the benchmarks that run the whole client share.

// Processor time of this process, every thread, in seconds.
inline double ProcessCpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Processor time of the calling thread, in seconds: the GUI thread's share
// when other threads (the journal's writer) work beside it.
inline double ThreadCpuSeconds()
{
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
#else
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
#endif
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
