#pragma once

// Walks the nodes an XPath selects: the store is positioned on each node in
// turn and `visit` is called; whatever `visit` selects or moves in between,
// the walk goes on from where it was. A non-zero answer of `visit` ends the
// walk and is returned; 0 when every node was visited (or none selected).
//
// The nodes still to come must not be taken out of the document by `visit`.
#include "driver/settings/store_text.h"
#include "platform/windows.h"

template <class Visit>
DWORD WalkSelected(MSXML6StoreBSTR& store, const WCHAR* path, Visit visit)
{
    if (!store.SetContext(path)) return 0;
    do {
        DWORD answer = 0;
        {
            SavedStorePosition position(store);
            answer = visit();
        }
        if (answer != 0) return answer;
    } while (store.MoveToNextMatch());
    return 0;
}

// An answer of a visit that ends a walk without being a failure.
inline constexpr DWORD kWalkStop = 0xFFFFFFFFu;
