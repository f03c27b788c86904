#pragma once

// Readers of the gamma-table and colour-matrix texts of the settings
// documents, written from the documented text formats so that the tests
// check the stored texts independently of the driver's own readers.
#include <array>
#include <optional>
#include <string>

namespace j82test {

// A gamma text: carriage returns, line feeds and tabs count as blanks, runs of
// blanks as one; then 256 items "0x" and two hexadecimal digits, one every
// five characters.
std::optional<std::array<unsigned, 256>> ReadGammaText(const std::string& text);

// A colour-matrix text: carriage returns and line feeds count as blanks (tabs
// do not), runs of blanks as one; then nine items "0x" and three hexadecimal
// digits, one every six characters.
std::optional<std::array<unsigned, 9>> ReadMatrixText(const std::string& text);

}  // namespace j82test
