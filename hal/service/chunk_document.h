#pragma once

// A chunk's metadata document as the read reads it. The driver writes the
// document of each side once and then, chunk after chunk of that side, the
// same text with four numbers of its Address changed (LineOffset,
// NumberOfLines, ByteOffset, NumberOfBytes). A document that is parsed is
// noted by its text cut at those four numbers; the next one that is that
// text with other digits there shows the side goes on, and it is parsed and
// kept: its values by path, and its text and its written form (as the XML
// store writes the node a parse seeks first) cut at the four numbers. (A
// document no later one repeats, as the last chunk of an image or a side of
// one chunk, is never read for keeping.) A later document that is the kept
// text with other digits there is not parsed again: its values are the kept
// ones with its own four numbers, its written form the kept one with its
// digits. Only documents plain enough (one Result, none of the four numbers
// hidden in markup that is not an element) are noted and kept.
#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/xml/msxml6_store_stl.h"

class ChunkDocument {
public:
    ChunkDocument();

    // Takes the next document; false when it does not parse (nothing is
    // taken then).
    bool Take(const char16_t* text);
    // As the XML store answers for the document taken (absolute paths).
    bool GetString(const char16_t* path, std::u16string& out);
    int GetInt(const char16_t* path, int fallback);
    // The written form of the document taken, appended to out.
    void AppendXmlTo(std::u16string& out) const;
    // Whether the written form is the document's Result element.
    bool IsResult() const { return m_isResult; }
    // How many documents were taken without a parse (for tests).
    size_t TakenWithoutParse() const { return m_withoutParse; }
    // The kept side document the document taken was answered from, the
    // same number for every document answered from it and never again for
    // another; 0 for a document that was parsed.
    uint64_t KeptSerial() const { return m_parsed || m_match == nullptr ? 0 : m_match->serial; }

    ChunkDocument(const ChunkDocument&) = delete;
    ChunkDocument& operator=(const ChunkDocument&) = delete;

private:
    static constexpr size_t kFieldCount = 4;
    struct Noted {
        // The text around the four numbers: pieces[0], a number,
        // pieces[1], ...; one piece more than numbers found.
        std::vector<std::u16string> textPieces;
        // The field each number in turn is (index into the four).
        std::vector<size_t> fields;
    };
    struct Kept : Noted {
        std::vector<std::u16string> xmlPieces;
        // The texts of the known paths (none: the path selects nothing).
        std::vector<std::optional<std::u16string>> values;
        // What the store reads as a number from each of them.
        std::vector<int> numbers;
        uint64_t serial = 0;
    };

    bool Parse(const char16_t* text);
    // Keeps the document parsed last (text its text); false when it is not
    // plain enough.
    bool Learn(std::u16string_view text);
    // Notes a parsed document's text; nothing when it is not plain enough.
    void Note(std::u16string_view text);
    // The digits of each number when text is the noted text with numbers of
    // its own.
    bool Matches(const Noted& noted, std::u16string_view text,
                 std::array<std::u16string_view, kFieldCount>& digits) const;
    // The text the path selects (null: none) and, when number is given,
    // what the store reads from it as a number: from the kept values, else
    // from a parse.
    const std::u16string* Lookup(const char16_t* path, int* number);

    MSXML6StoreSTL m_store;
    std::list<Kept> m_kept;    // most recently matched first
    std::list<Noted> m_noted;  // parsed, not kept; most recent first
    // The document taken: parsed into the store, or a kept one with digits.
    bool m_parsed = false;
    bool m_isResult = false;
    std::u16string m_text;  // the text taken, for a parse on demand
    std::u16string m_xml;   // the written form of a parsed document
    std::u16string m_answer;
    const Kept* m_match = nullptr;
    std::array<std::u16string, kFieldCount> m_digits;
    size_t m_withoutParse = 0;
    uint64_t m_lastSerial = 0;
};
