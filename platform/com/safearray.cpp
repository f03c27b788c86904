/*
 * Creates, locks, reads, writes, copies and destroys SAFEARRAYs, each a zeroed descriptor pointing
 * to a separate data block. Creation and copying both go through NewArray, which checks the size
 * and allocates the memory; the feature flags set afterwards decide whether ClearElements and
 * CopyOwnedElements treat the elements as strings, interfaces or variants. Element access turns
 * indexes into a byte offset and copies cbElements bytes. The lock count lives in the descriptor
 * itself, and SafeArrayDestroy refuses to run until it is back at 0.
 */
#include "platform/com/safearray.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/com/safearray_types.h"
#include "platform/com/unknown.h"

namespace {

using platform::com::OwnedElementFeature;

ULONG ElementSize(VARTYPE type) { return platform::com::ArrayElementSize(type); }

constexpr USHORT kOwnedElements = platform::com::kOwnedElementFeatures;

// The struct already declares one bound, so the size counts from the offset of rgsabound, not from
// sizeof(SAFEARRAY). Two dimensions on a 64-bit build take 24 + 2 * 8 = 40 bytes.
size_t DescriptorSize(UINT dims) { return offsetof(SAFEARRAY, rgsabound) + sizeof(SAFEARRAYBOUND) * dims; }

// The bound of dimension dim (1 = first), stored last-first.
const SAFEARRAYBOUND& BoundOf(const SAFEARRAY* array, UINT dim) { return array->rgsabound[array->cDims - dim]; }

bool ElementCount(const SAFEARRAY* array, size_t& count)
{
    count = 1;
    for (UINT i = 0; i < array->cDims; ++i) {
        if (__builtin_mul_overflow(count, static_cast<size_t>(array->rgsabound[i].cElements), &count)) return false;
    }
    return true;
}

bool DataSize(const SAFEARRAY* array, size_t& bytes)
{
    size_t count = 0;
    if (!ElementCount(array, count)) return false;
    return !__builtin_mul_overflow(count, static_cast<size_t>(array->cbElements), &bytes) &&
           bytes <= static_cast<size_t>(std::numeric_limits<LONG>::max());
}

// Lets the plain ULONG in the descriptor be counted atomically while the struct keeps its fixed
// layout.
std::atomic_ref<ULONG> LockWord(SAFEARRAY* array) { return std::atomic_ref<ULONG>(array->cLocks); }

SAFEARRAY* NewArray(ULONG elementSize, UINT dims, const SAFEARRAYBOUND* boundsFirstDimFirst)
{
    auto* array = static_cast<SAFEARRAY*>(std::calloc(1, DescriptorSize(dims)));
    if (array == nullptr) return nullptr;
    array->cDims = static_cast<USHORT>(dims);
    array->cbElements = elementSize;
    for (UINT d = 1; d <= dims; ++d) array->rgsabound[dims - d] = boundsFirstDimFirst[d - 1];
    size_t bytes = 0;
    if (!DataSize(array, bytes)) {
        std::free(array);
        return nullptr;
    }
    // An empty array still gets one byte, because calloc of 0 bytes may return null and would be
    // taken for a failed allocation. The zeroes are also valid empty elements: null pointers and
    // VT_EMPTY variants.
    array->pvData = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (array->pvData == nullptr) {
        std::free(array);
        return nullptr;
    }
    return array;
}

// The byte offset of the element at the indexes. indexes[i] goes with the
// stored bound rgsabound[i] (the last dimension first), whose index varies
// fastest in the data.
HRESULT ElementOffset(const SAFEARRAY* array, const LONG* indexes, size_t& offset)
{
    size_t position = 0;
    for (UINT i = array->cDims; i-- > 0;) {
        const SAFEARRAYBOUND& b = array->rgsabound[i];
        // The subtraction is done in 64 bits so that extreme bounds cannot overflow a LONG. With a
        // lower bound of -5, index -2 becomes 3.
        const LONGLONG index = static_cast<LONGLONG>(indexes[i]) - b.lLbound;
        if (index < 0 || index >= static_cast<LONGLONG>(b.cElements)) return DISP_E_BADINDEX;
        // With stored bounds of 3 and 2 elements, both from 0, indexes {2, 1} give 1 and then 1 *
        // 3 + 2 = 5, so the offset is 5 * cbElements.
        position = position * b.cElements + static_cast<size_t>(index);
    }
    offset = position * array->cbElements;
    return S_OK;
}

// Frees what the elements own (strings, references, variants' values) and
// zeroes them.
void ClearElements(SAFEARRAY* array)
{
    const USHORT owned = array->fFeatures & kOwnedElements;
    size_t count = 0;
    if (owned == 0 || array->pvData == nullptr || !ElementCount(array, count)) return;
    for (size_t i = 0; i < count; ++i) {
        if (owned == FADF_BSTR) {
            BSTR& text = static_cast<BSTR*>(array->pvData)[i];
            SysFreeString(text);
            text = nullptr;
        } else if (owned == FADF_VARIANT) {
            VariantClear(&static_cast<VARIANT*>(array->pvData)[i]);
        } else {
            IUnknown*& object = static_cast<IUnknown**>(array->pvData)[i];
            if (object != nullptr) object->Release();
            object = nullptr;
        }
    }
}

// Copies count owned elements of source into the zeroed data of made.
HRESULT CopyOwnedElements(const SAFEARRAY* source, SAFEARRAY* made, size_t count)
{
    const USHORT owned = source->fFeatures & kOwnedElements;
    for (size_t i = 0; i < count; ++i) {
        if (owned == FADF_BSTR) {
            const BSTR text = static_cast<const BSTR*>(source->pvData)[i];
            if (text == nullptr) continue;
            BSTR copy = SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text));
            // Elements copied so far stay in made, which the caller destroys; the slots not
            // reached are still zero, so clearing them does nothing.
            if (copy == nullptr) return E_OUTOFMEMORY;
            static_cast<BSTR*>(made->pvData)[i] = copy;
        } else if (owned == FADF_VARIANT) {
            VARIANT& target = static_cast<VARIANT*>(made->pvData)[i];
            VariantInit(&target);
            const HRESULT hr = VariantCopy(&target, &static_cast<const VARIANT*>(source->pvData)[i]);
            if (FAILED(hr)) return hr;
        } else {
            IUnknown* object = static_cast<IUnknown* const*>(source->pvData)[i];
            if (object != nullptr) object->AddRef();
            static_cast<IUnknown**>(made->pvData)[i] = object;
        }
    }
    return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dims, SAFEARRAYBOUND* bounds)
{
    const ULONG size = ElementSize(type);
    // cDims is a USHORT, so 0x10000 dimensions would be stored as 0.
    if (size == 0 || dims == 0 || dims > 0xFFFF || bounds == nullptr) return nullptr;
    SAFEARRAY* array = NewArray(size, dims, bounds);
    if (array != nullptr) array->fFeatures = OwnedElementFeature(type);
    return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG elements)
{
    SAFEARRAYBOUND bound{elements, lowerBound};
    return SafeArrayCreate(type, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (array == nullptr) return S_OK;
    if (LockWord(array).load() != 0) return DISP_E_ARRAYISLOCKED;
    ClearElements(array);
    // The elements are cleared first, while the data block still exists. The block is freed only
    // without these flags, which arrays created or copied here do not carry.
    if ((array->fFeatures & (FADF_AUTO | FADF_STATIC | FADF_EMBEDDED)) == 0) std::free(array->pvData);
    std::free(array);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array)
{
    if (array == nullptr) return E_INVALIDARG;
    LockWord(array).fetch_add(1);
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array)
{
    if (array == nullptr) return E_INVALIDARG;
    ULONG locks = LockWord(array).load();
    do {
        // A failed exchange reloads locks, so the zero check runs again on the fresh value and the
        // count cannot wrap below 0.
        if (locks == 0) return E_UNEXPECTED;
    } while (!LockWord(array).compare_exchange_weak(locks, locks - 1));
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (array == nullptr || data == nullptr) return E_INVALIDARG;
    // Locked before the pointer is handed out: until the matching SafeArrayUnaccessData,
    // SafeArrayDestroy refuses to free the data.
    const HRESULT hr = SafeArrayLock(array);
    if (FAILED(hr)) return hr;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) { return SafeArrayUnlock(array); }

UINT SafeArrayGetDim(SAFEARRAY* array) { return array == nullptr ? 0 : array->cDims; }

UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array == nullptr ? 0 : array->cbElements; }

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* lowerBound)
{
    if (array == nullptr || lowerBound == nullptr) return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
    *lowerBound = BoundOf(array, dim).lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* upperBound)
{
    if (array == nullptr || upperBound == nullptr) return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
    // Worked out in 64 bits: lower bound 1 with 10 elements gives 10, and an empty dimension from
    // 0 gives -1, one below its lower bound.
    const SAFEARRAYBOUND& b = BoundOf(array, dim);
    *upperBound = static_cast<LONG>(static_cast<LONGLONG>(b.lLbound) + static_cast<LONGLONG>(b.cElements) - 1);
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indexes, void* element)
{
    if (array == nullptr || indexes == nullptr || element == nullptr) return E_INVALIDARG;
    size_t offset = 0;
    const HRESULT hr = ElementOffset(array, indexes, offset);
    if (FAILED(hr)) return hr;
    std::memcpy(element, static_cast<const BYTE*>(array->pvData) + offset, array->cbElements);
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indexes, void* element)
{
    if (array == nullptr || indexes == nullptr || element == nullptr) return E_INVALIDARG;
    size_t offset = 0;
    const HRESULT hr = ElementOffset(array, indexes, offset);
    if (FAILED(hr)) return hr;
    std::memcpy(static_cast<BYTE*>(array->pvData) + offset, element, array->cbElements);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy)
{
    if (copy == nullptr) return E_INVALIDARG;
    *copy = nullptr;
    if (source == nullptr) return S_OK;
    const USHORT owned = source->fFeatures & kOwnedElements;
    // owned & (owned - 1) is nonzero when more than one ownership flag is set: 0x0300 & 0x02FF =
    // 0x0200. The element helpers compare against a single flag, so such a mix is rejected.
    if (source->cDims == 0 || (source->fFeatures & FADF_RECORD) != 0 || (owned & (owned - 1)) != 0) {
        return E_INVALIDARG;
    }
    std::vector<SAFEARRAYBOUND> bounds(source->cDims);
    for (UINT d = 1; d <= source->cDims; ++d) bounds[d - 1] = BoundOf(source, d);
    SAFEARRAY* made = NewArray(source->cbElements, source->cDims, bounds.data());
    if (made == nullptr) return E_OUTOFMEMORY;
    // Set before the elements are copied, because SafeArrayDestroy relies on these flags to free
    // what a half-made copy owns. The lock count and the storage flags are not carried over.
    made->fFeatures = static_cast<USHORT>(source->fFeatures & (FADF_FIXEDSIZE | kOwnedElements));
    if (owned == 0) {
        size_t bytes = 0;
        // Cannot fail here: NewArray has just passed the same check with the same bounds and
        // element size.
        DataSize(source, bytes);
        if (bytes != 0) std::memcpy(made->pvData, source->pvData, bytes);
    } else {
        size_t count = 0;
        ElementCount(source, count);
        const HRESULT hr = CopyOwnedElements(source, made, count);
        if (FAILED(hr)) {
            SafeArrayDestroy(made);
            return hr;
        }
    }
    *copy = made;
    return S_OK;
}
