#pragma once

// The rows of an uncompressed memory transfer: the source writes them at
// the row length of its choosing (TW_IMAGEMEMXFER's BytesPerRow), the
// launcher reads them at its own (WidthBytes, the pixels' bytes padded to
// whole 32-bit words).
#include <vector>

#include "platform/base/win_types.h"

struct TransferRowLayout {
    ULONG sourceRowBytes = 0;    // BytesPerRow of the transfer
    ULONG launcherRowBytes = 0;  // WidthBytes of the launcher's record
    ULONG pixelBytes = 0;        // the bytes of one row's pixels
};

// Moves the first `fit` of the `rows` source rows at bytes to the launcher's
// row length, in place (the buffer holds fit × launcherRowBytes bytes);
// padding the source's rows did not have is zero. The rows beyond `fit`
// are appended to carry in the launcher's layout.
void RepackRows(BYTE* bytes, ULONG rows, ULONG fit, const TransferRowLayout& layout, std::vector<BYTE>* carry);

// The source's RGB pixels become the launcher's BGR: the first and the
// third channel of every whole pixel of every whole row change places (two
// bytes each for 48-bit pixels).
void ExchangeRedAndBlue(BYTE* bytes, size_t count, LONG rowBytes, LONG widthPixels, LONG pixelBits);
