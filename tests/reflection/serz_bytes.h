#pragma once

// Builds "SERZ" files byte by byte for the tests, independently of the
// stream's writer, so that a reader bug and a writer bug cannot cancel out.
// The chunk helpers always write full headers and full strings (each of
// which takes the next chunk-cache slot and the next string index); cached
// forms are written with u8 and strIndex.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

class cSerzBytes
{
public:
    std::vector<unsigned char> mBytes;

    int size() const { return static_cast<int>(mBytes.size()); }

    cSerzBytes& raw(std::initializer_list<int> bytes)
    {
        for (int b : bytes)
            mBytes.push_back(static_cast<unsigned char>(b));
        return *this;
    }
    cSerzBytes& text(const char* s)
    {
        mBytes.insert(mBytes.end(), s, s + std::strlen(s));
        return *this;
    }
    cSerzBytes& u8(unsigned v) { return little(v, 1); }
    cSerzBytes& u16(unsigned v) { return little(v, 2); }
    cSerzBytes& i32(std::int32_t v) { return little(static_cast<std::uint32_t>(v), 4); }
    cSerzBytes& u32(std::uint32_t v) { return little(v, 4); }
    cSerzBytes& i64(std::int64_t v) { return little(static_cast<std::uint64_t>(v), 8); }
    cSerzBytes& f32(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return little(bits, 4);
    }
    cSerzBytes& f64(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return little(bits, 8);
    }

    // "SERZ" and version 0x10000.
    cSerzBytes& header() { return text("SERZ").raw({0x00, 0x00, 0x01, 0x00}); }

    // A string in full: FF FF, the length, then each character in UTF-8.
    cSerzBytes& str(const std::u16string& s)
    {
        u16(0xFFFF).u32(static_cast<std::uint32_t>(s.size()));
        for (char16_t c : s)
        {
            if (c < 0x80)
                u8(c);
            else if (c < 0x800)
                u8(0xC0 | (c >> 6)).u8(0x80 | (c & 0x3F));
            else
                u8(0xE0 | (c >> 12)).u8(0x80 | ((c >> 6) & 0x3F)).u8(0x80 | (c & 0x3F));
        }
        return *this;
    }
    cSerzBytes& str(const char* ascii) { return str(std::u16string(ascii, ascii + std::strlen(ascii))); }
    cSerzBytes& strIndex(unsigned index) { return u16(index); }

    // Full-header chunks; the body follows where the kind has one.
    cSerzBytes& begin(const char* name, int id, int childCount)
    {
        return u8(255).u8('P').str(name).i32(id).i32(childCount);
    }
    cSerzBytes& end(const char* name) { return u8(255).u8('p').str(name); }
    // The value's bytes are appended by the caller.
    cSerzBytes& value(const char* name, const char* type) { return u8(255).u8('V').str(name).str(type); }
    cSerzBytes& reference(const char* name, int id) { return u8(255).u8('R').str(name).i32(id); }
    cSerzBytes& nil() { return u8(255).u8('N'); }
    cSerzBytes& blob(std::initializer_list<int> data)
    {
        u8(255).u8('B').i32(static_cast<std::int32_t>(data.size()));
        return raw(data);
    }
    cSerzBytes& control(int code, int argument) { return u8(255).u8('C').u8(code & 0xFF).i32(argument); }
    // The count byte; the elements are appended by the caller.
    cSerzBytes& vector(const char* name, const char* elementType, int count)
    {
        return u8(255).u8('A').str(name).str(elementType).u8(count);
    }

private:
    cSerzBytes& little(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            mBytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
};
