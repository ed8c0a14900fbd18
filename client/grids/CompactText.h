#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

// A short alert text (a symbol, a time stamp) in 16 bytes: up to 15 bytes are
// kept in place, longer text on the heap. The unbounded lists keep millions of
// entries, and most of their texts fit in place, so they cost no allocation.
class TCompactText {
public:
    static constexpr std::size_t InPlaceCapacity = 15;

    TCompactText() noexcept { m_bytes[TagIndex] = 0; }
    TCompactText(std::string_view text) { Assign(text); }
    TCompactText(const std::string& text)
        : TCompactText(std::string_view(text))
    { }
    TCompactText(const char* text)
        : TCompactText(std::string_view(text))
    { }
    TCompactText(const TCompactText& other) { Assign(other.View()); }
    TCompactText(TCompactText&& other) noexcept;
    TCompactText& operator=(const TCompactText& other);
    TCompactText& operator=(TCompactText&& other) noexcept;
    ~TCompactText() { Release(); }

    std::string_view View() const;
    std::size_t size() const { return View().size(); }
    bool empty() const { return size() == 0; }
    std::string Str() const { return std::string(View()); }
    operator std::string() const { return Str(); }

    friend bool operator==(const TCompactText& a, const TCompactText& b) { return a.View() == b.View(); }
    friend bool operator==(const TCompactText& a, std::string_view b) { return a.View() == b; }
    friend bool operator==(const TCompactText& a, const std::string& b) { return a.View() == b; }
    friend bool operator==(const TCompactText& a, const char* b) { return a.View() == b; }
    friend std::ostream& operator<<(std::ostream& os, const TCompactText& text);

private:
    // The last byte tells the forms apart: the length of text kept in place,
    // or OnHeap, with a pointer and a 32-bit length in the bytes before it.
    static constexpr std::size_t TagIndex = InPlaceCapacity;
    static constexpr unsigned char OnHeap = 0xFF;

    bool IsOnHeap() const { return static_cast<unsigned char>(m_bytes[TagIndex]) == OnHeap; }
    const char* HeapData() const;
    std::uint32_t HeapSize() const;
    void Assign(std::string_view text);
    void Release() noexcept;

    char m_bytes[InPlaceCapacity + 1];
};

static_assert(sizeof(TCompactText) == 16);
