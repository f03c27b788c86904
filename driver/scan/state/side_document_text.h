#pragma once

// The metadata document of a side written once and reused for the side's
// further chunks. Between two chunks of a side that are not its last, only
// four values of the document change: LineOffset, NumberOfLines, ByteOffset
// and NumberOfBytes in Address. The text of the side's first chunk is kept
// cut at those values, and the next chunk's document is the same text with
// its own values put in, as long as everything else the document is made
// from (the chunk's key) is what it was. A chunk that ends its image, or any
// change of the key, goes back to writing the document from scratch.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/scan/state/chunk_metadata.h"
#include "platform/windows.h"

// What a chunk's document is made from besides its four values: the chunk
// with those values cleared, and what the writer takes from the settings.
struct SideDocumentKey {
    ChunkMetadata chunk;
    // The settings' current-settings text changes with every revision.
    DWORD settingsRevision = 0;
    bool overScan = false;
    bool twoSourceTypes = false;
    bool operator==(const SideDocumentKey&) const = default;
};

// The chunk's key; settingsRevision, overScan and twoSourceTypes as the
// settings give them now.
SideDocumentKey SideDocumentKeyOf(const ChunkMetadata& chunk, DWORD settingsRevision, bool overScan,
                                  bool twoSourceTypes);

// The four values in the order of kSideDocumentFields.
using SideDocumentValues = std::array<std::uint64_t, 4>;
// The values the document of a chunk that does not end its image holds.
SideDocumentValues SideDocumentValuesOf(const ChunkMetadata& chunk);

class SideDocumentText {
public:
    // Keeps the document text of a chunk that does not end its image, cut at
    // its four values; false (and nothing kept) when a value the document
    // holds is not the chunk's, or an element is not where it belongs.
    bool Learn(const SideDocumentKey& key, std::u16string_view text, const SideDocumentValues& values);
    void Forget() { m_learned = false; }
    bool Matches(const SideDocumentKey& key) const { return m_learned && key == m_key; }
    // The kept text with the values put in, as a new COM string (null when
    // it cannot be allocated).
    BSTR Write(const SideDocumentValues& values) const;

private:
    bool m_learned = false;
    SideDocumentKey m_key;
    // The text around the values, in order: pieces[0], value of field[0],
    // pieces[1], ...; one more piece than fields.
    std::vector<std::u16string> m_pieces;
    std::vector<std::size_t> m_fields;
};
