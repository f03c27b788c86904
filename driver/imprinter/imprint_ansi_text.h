#pragma once

// Narrow text as the imprinter job draws it: in the thread's ANSI code page,
// where a character may take two bytes.
#include <cstddef>
#include <string>
#include <string_view>

// The composed text and the rasteriser's copy of it are held in 512 bytes,
// at most 511 of text.
inline constexpr std::size_t kImprintTextBufferSize = 512;

// The wide text in the thread's ANSI code page, every character whole.
std::string ImprintNarrowText(const std::u16string& text);

// Whether a byte of the text, tested from the start, is a lead byte of the
// double-byte code page.
bool HoldsDoubleByteCharacters(std::string_view text);

// The text cut to what a buffer of bufferSize bytes holds with its
// terminating zero, never inside a double-byte character.
std::string FitImprintText(std::string_view text, std::size_t bufferSize);

// The number of UTF-16 units of the ANSI text, converted into a buffer of
// 1024 units.
std::size_t ImprintUtf16Length(std::string_view text);
// The ANSI text as UTF-16, at most 1024 units.
std::u16string ImprintUtf16Text(std::string_view text);
