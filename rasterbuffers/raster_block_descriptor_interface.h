#pragma once

// IRasterBlockDescriptor: the image description of a raster block or chunk:
// its format, its place in the image, page and batch, its size and
// resolution, the driver's result code and the read boundary. Values are
// kept as set and copied whole between descriptors. Each value has a getter
// at an odd slot and its setter at the next one; slot numbers count
// IUnknown's and IDispatch's seven methods first.
#include "platform/com/dispatch.h"
#include "rasterbuffers/raster_buffer_ids.h"

class IRasterBlockDescriptor : public IDispatch {
public:
    // 7, 8: 0 none, 1 JPEG, 2 Group 4, -1 other.
    virtual HRESULT STDMETHODCALLTYPE GetCompression(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCompression(LONG value) = 0;
    // 9, 10: 0 RGB, 1 BGR, 2 single channel, -1 other.
    virtual HRESULT STDMETHODCALLTYPE GetPixels(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPixels(LONG value) = 0;
    // 11, 12: 0 pixel, 1 line, 2 other.
    virtual HRESULT STDMETHODCALLTYPE GetInterleave(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetInterleave(LONG value) = 0;
    // 13, 14: bytes each line is aligned to.
    virtual HRESULT STDMETHODCALLTYPE GetAlignment(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAlignment(LONG value) = 0;
    // 15, 16: 0 top down, 1 bottom up, -1 other.
    virtual HRESULT STDMETHODCALLTYPE GetLineOrder(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLineOrder(LONG value) = 0;
    // 17, 18: 0 left to right, 1 right to left, -1 other.
    virtual HRESULT STDMETHODCALLTYPE GetPixelOrder(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPixelOrder(LONG value) = 0;
    // 19, 20: 0 black is zero, 1 white is zero, -1 other.
    virtual HRESULT STDMETHODCALLTYPE GetPixelGender(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPixelGender(LONG value) = 0;
    // 21, 22: 0 most significant bit first, 1 least significant first, -1 other.
    virtual HRESULT STDMETHODCALLTYPE GetBitOrder(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBitOrder(LONG value) = 0;
    // 23, 24.
    virtual HRESULT STDMETHODCALLTYPE GetBytesPerLine(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBytesPerLine(LONG value) = 0;
    // 25, 26.
    virtual HRESULT STDMETHODCALLTYPE GetPage(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPage(LONG value) = 0;
    // 27, 28.
    virtual HRESULT STDMETHODCALLTYPE GetImage(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetImage(LONG value) = 0;
    // 29, 30: 0 front, 1 back, 2 both.
    virtual HRESULT STDMETHODCALLTYPE GetSide(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSide(LONG value) = 0;
    // 31, 32.
    virtual HRESULT STDMETHODCALLTYPE GetLineOffset(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLineOffset(LONG value) = 0;
    // 33, 34.
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfLines(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetNumberOfLines(LONG value) = 0;
    // 35, 36.
    virtual HRESULT STDMETHODCALLTYPE GetLeft(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLeft(LONG value) = 0;
    // 37, 38.
    virtual HRESULT STDMETHODCALLTYPE GetTop(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTop(LONG value) = 0;
    // 39, 40.
    virtual HRESULT STDMETHODCALLTYPE GetWidth(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetWidth(LONG value) = 0;
    // 41, 42.
    virtual HRESULT STDMETHODCALLTYPE GetLength(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLength(LONG value) = 0;
    // 43, 44.
    virtual HRESULT STDMETHODCALLTYPE GetXResolution(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetXResolution(LONG value) = 0;
    // 45, 46.
    virtual HRESULT STDMETHODCALLTYPE GetYResolution(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetYResolution(LONG value) = 0;
    // 47, 48: the driver's result code.
    virtual HRESULT STDMETHODCALLTYPE GetErrorCode(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetErrorCode(LONG value) = 0;
    // 49, 50: the read boundary.
    virtual HRESULT STDMETHODCALLTYPE GetBoundary(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBoundary(LONG value) = 0;
    // 51: copies every value of this descriptor into another one.
    virtual HRESULT STDMETHODCALLTYPE CopyTo(IRasterBlockDescriptor* target) = 0;
    // 52: copies every value of another descriptor into this one.
    virtual HRESULT STDMETHODCALLTYPE CopyFrom(IRasterBlockDescriptor* source) = 0;
    // 53, 54.
    virtual HRESULT STDMETHODCALLTYPE GetBitsPerPixel(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBitsPerPixel(LONG value) = 0;
    // 55: the description as a result metadata document (a new string).
    virtual HRESULT STDMETHODCALLTYPE GetDescriptionXml(BSTR* xml) = 0;
    // 56: takes the description from a result metadata document (<Result> with
    // Format, Address, ImageDimensions and Resolutions).
    virtual HRESULT STDMETHODCALLTYPE SetDescriptionXml(BSTR xml) = 0;
    // 57, 58.
    virtual HRESULT STDMETHODCALLTYPE GetLinesPerSide(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLinesPerSide(LONG value) = 0;
    // 59, 60.
    virtual HRESULT STDMETHODCALLTYPE GetSideOrder(LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSideOrder(LONG value) = 0;
};
J82_INTERFACE_ID(IRasterBlockDescriptor, IID_IRasterBlockDescriptor);
