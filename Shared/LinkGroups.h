#pragma once

#include <array>
#include <string_view>

// The colours an alert window can be linked by. A symbol handed over from a
// window of a colour carries the colour's name as its group, and windows of
// the same colour mark it. The six colours stay apart for colour-blind eyes
// too (hue and lightness both differ), and each name starts with its own
// letter, so the name alone tells them apart.
struct TLinkGroup {
    const char* Name;
    unsigned Rgb;
};

inline constexpr std::array<TLinkGroup, 6> LinkGroups { {
    { "Red", 0xD55E00 },
    { "Orange", 0xE69F00 },
    { "Yellow", 0xF0E442 },
    { "Green", 0x009E73 },
    { "Blue", 0x0072B2 },
    { "Purple", 0xCC79A7 },
} };

// The group of that name, or null: no colour (an empty name) or an unknown one.
inline const TLinkGroup* FindLinkGroup(std::string_view name)
{
    for (const TLinkGroup& group : LinkGroups) {
        if (name == group.Name)
            return &group;
    }
    return nullptr;
}
