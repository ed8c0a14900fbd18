/*
 * Keeps a text in the object's own bytes or in a heap block it owns, the last byte telling which.
 * Assign picks the form, View reads either back, and Release frees a block; a copy gets its own
 * block, while a move hands the block over.
 */
#include "CompactText.h"

#include "Errors.h"

#include <cstring>
#include <limits>
#include <ostream>
#include <utility>

// With 8-byte pointers this is 8 + 4 = 12 bytes, which end before the tag at byte 15.
static_assert(sizeof(char*) + sizeof(std::uint32_t) <= TCompactText::InPlaceCapacity);

TCompactText::TCompactText(TCompactText&& other) noexcept
{
    std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
    // Leaves the source empty; otherwise both destructors would delete the same block.
    other.m_bytes[TagIndex] = 0;
}

TCompactText& TCompactText::operator=(const TCompactText& other)
{
    if (this != &other) {
        // Copy before releasing, so that a failed allocation leaves this text as it was.
        TCompactText copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TCompactText& TCompactText::operator=(TCompactText&& other) noexcept
{
    if (this != &other) {
        Release();
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.m_bytes[TagIndex] = 0;
    }
    return *this;
}

const char* TCompactText::HeapData() const
{
    const char* data;
    // m_bytes is not aligned for a pointer, so the value is copied out.
    std::memcpy(&data, m_bytes, sizeof data);
    return data;
}

std::uint32_t TCompactText::HeapSize() const
{
    std::uint32_t size;
    std::memcpy(&size, m_bytes + sizeof(char*), sizeof size);
    return size;
}

std::string_view TCompactText::View() const
{
    if (IsOnHeap())
        return { HeapData(), HeapSize() };
    return { m_bytes, static_cast<std::size_t>(static_cast<unsigned char>(m_bytes[TagIndex])) };
}

// Frees nothing, so the object must not own a block yet. 15 bytes stay in place with tag 15; 16 go
// to the heap.
void TCompactText::Assign(std::string_view text)
{
    if (text.size() <= InPlaceCapacity) {
        // An empty view may hold a null pointer, which memcpy must not get.
        if (!text.empty())
            std::memcpy(m_bytes, text.data(), text.size());
        m_bytes[TagIndex] = static_cast<char>(text.size());
        return;
    }
    // One alert line is far shorter than this; a longer text is a caller's mistake.
    Assert(text.size() <= std::numeric_limits<std::uint32_t>::max());
    char* data = new char[text.size()];
    std::memcpy(data, text.data(), text.size());
    const auto size = static_cast<std::uint32_t>(text.size());
    std::memcpy(m_bytes, &data, sizeof data);
    std::memcpy(m_bytes + sizeof(char*), &size, sizeof size);
    m_bytes[TagIndex] = static_cast<char>(OnHeap);
}

void TCompactText::Release() noexcept
{
    if (IsOnHeap())
        delete[] HeapData();
    m_bytes[TagIndex] = 0;
}

std::ostream& operator<<(std::ostream& os, const TCompactText& text)
{
    return os << text.View();
}
