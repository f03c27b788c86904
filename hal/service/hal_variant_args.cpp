/*
 * Checks the VARIANT's array shape before handing out a pointer into the array's own storage;
 * nothing is copied.
 */
#include "hal/service/hal_variant_args.h"

bool ByteArrayOf(const VARIANT* v, BYTE** data, size_t* size)
{
    if (v->vt != kByteArrayType) return false;
    const SAFEARRAY* array = v->parray;
    if (array == nullptr || array->cDims != 1 || array->cbElements != 1 || array->rgsabound[0].lLbound != 0)
        return false;
    *data = static_cast<BYTE*>(array->pvData);
    *size = array->rgsabound[0].cElements;
    // An empty array passes even with null data.
    return *size == 0 || *data != nullptr;
}
