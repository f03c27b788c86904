#pragma once

// Which selected document source fills which parameter set. The conversion
// takes the DocumentSource items marked IsSet "true", in document order
// (A, B, C; a fourth and later are not looked at), and pairs them:
//
//   A                                              front A
//   A, B;  B not Feeder                            front A, back B
//   A, B;  B Feeder                                front B, back A
//   A, B, C;  C Feeder, B Feeder with ID RearTray  front C, back B, third A
//   A, B, C;  C Feeder, B Feeder, another ID       front B, back C, third A
//   A, B, C;  C Feeder, B not Feeder, C RearTray   front A, back C, third B
//   A, B, C;  C Feeder, B not Feeder, C another    front C, back A, third B
//   A, B, C;  C not Feeder, B's ID RearTray        front A, back B, third C
//   A, B, C;  C not Feeder, B's ID another         front B, back A, third C
//
// "Feeder" (a Type) and "RearTray" (an ID) are compared exactly.
#include <cstddef>
#include <optional>
#include <span>
#include <string>

struct SelectedSource {
    std::u16string type;
    std::u16string id;
};

// Indexes into the selected sources.
struct SourcePairing {
    std::size_t front = 0;
    std::optional<std::size_t> back;
    std::optional<std::size_t> third;

    bool operator==(const SourcePairing&) const = default;
};

// The pairing of one to three sources (more are cut to the first three; none
// gives the empty front-only pairing of index 0, which the caller never asks
// for).
SourcePairing PairDocumentSources(std::span<const SelectedSource> sources);
