/*
 * Encodes UTF-16 text to narrow bytes, code page 932 through iconv one character at a time and any
 * other value through WideToAnsi. Both paths put '?' for a character that cannot be encoded and
 * record that in usedDefault.
 */
#include "platform/gdi/ansi_encoder.h"

#include <iconv.h>

#include "platform/files/ansi_code_page.h"

namespace platform::gdi {

namespace {

EncodedAnsi Encode932(std::u16string_view text)
{
    EncodedAnsi result;
    iconv_t converter = iconv_open("CP932", "UTF-16LE");
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            result.bytes.push_back(static_cast<char>(c));
            continue;
        }
        char in[4];
        size_t units = 1;
        // Low byte first, to match the UTF-16LE named when the converter was opened.
        in[0] = static_cast<char>(c & 0xFF);
        in[1] = static_cast<char>(c >> 8);
        // A high surrogate goes in together with the unit after it, since iconv cannot convert
        // half a pair. One at the end of the text goes alone and fails.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            in[2] = static_cast<char>(text[i + 1] & 0xFF);
            in[3] = static_cast<char>(text[i + 1] >> 8);
            units = 2;
        }
        char out[8];
        char* inPtr = in;
        char* outPtr = out;
        size_t inLeft = units * 2;
        size_t outLeft = sizeof out;
        // If the converter did not open, ASCII still passes and the rest becomes '?'.
        bool ok = converter != reinterpret_cast<iconv_t>(-1);
        if (ok) {
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
            ok = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
        }
        if (ok) {
            result.bytes.append(out, static_cast<size_t>(outPtr - out));
        } else {
            result.bytes.push_back('?');
            result.usedDefault = true;
        }
        // Skips the second unit of a pair on failure too, so a pair yields one '?'.
        i += units - 1;
    }
    if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
    return result;
}

}  // namespace

EncodedAnsi EncodeAnsi(std::u16string_view text, UINT codePage)
{
    if (codePage == 932) return Encode932(text);
    EncodedAnsi result{WideToAnsi(text), false};
    for (size_t i = 0; i < text.size(); ++i) {
        // A '?' that was not in the input marks a substitution. Comparing by index relies on
        // WideToAnsi giving one byte per UTF-16 unit.
        if (result.bytes[i] == '?' && text[i] != u'?') result.usedDefault = true;
    }
    return result;
}

}  // namespace platform::gdi
