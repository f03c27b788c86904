// Bitmaps and icons from module resources, image lists and OLE pictures:
// what the models hold, what a resource that lies is answered, and which
// handles a picture takes with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/resources.h"
#include "platform/base/win_errors.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/images.h"
#include "platform/gdi/ole_picture.h"

namespace {

// Low byte first, as resource data is stored: 0x1234 becomes 0x34, 0x12. Bits above the 16th are
// dropped.
void Put16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Builds the 40 bytes of a BITMAPINFOHEADER: its own size, width, height, one plane, the bit
// depth, then six 32-bit fields of which only the number of palette colours may be other than
// zero. Palette and pixels are left to the caller to append.
std::vector<std::uint8_t> Header(int width, int height, int bits, std::uint32_t colours)
{
    std::vector<std::uint8_t> out;
    for (const std::uint32_t v : {40u, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})
        Put32(out, v);
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(bits));
    for (const std::uint32_t v : {0u, 0u, 0u, 0u, colours, 0u}) Put32(out, v);
    return out;
}

// 4 × 2 pixels, 24 bits, bottom-up: the top row red, white, green, white;
// the bottom row blue, black, white, white.
std::vector<std::uint8_t> TwoImageBitmap()
{
    // Four pixels of 3 bytes make 12 bytes a row, already a multiple of 4, so the rows need no
    // padding.
    std::vector<std::uint8_t> dib = Header(4, 2, 24, 0);
    const std::uint8_t bottom[] = {255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255};  // BGR
    const std::uint8_t top[] = {0, 0, 255, 255, 255, 255, 0, 255, 0, 255, 255, 255};
    dib.insert(dib.end(), bottom, bottom + 12);
    dib.insert(dib.end(), top, top + 12);
    return dib;
}

// An icon file with one 2 × 2 image of 4 bits: palette 0 black, 1 yellow;
// the top left pixel is masked.
std::vector<std::uint8_t> SmallIcon()
{
    // The height in an icon's header counts the colour rows and the mask rows together, so 2 rows
    // of image are announced as 4.
    std::vector<std::uint8_t> image = Header(2, 4, 4, 16);
    // Low byte first, 0x00FFFF00 is stored as blue 0, green 255, red 255, which is yellow.
    for (int i = 0; i < 16; ++i) Put32(image, i == 1 ? 0x00FFFF00u : 0);
    // Each pixel takes 4 bits with the left one in the high half, so 0x10 is index 1, then index
    // 0. Three zero bytes pad each row to 4.
    for (const std::uint8_t row : {0x10, 0x01}) {  // bottom row: yellow, black; top row: black, yellow
        image.push_back(row);
        image.insert(image.end(), 3, 0);
    }
    for (const std::uint8_t mask : {0x00, 0x80}) {  // bottom row clear, top row's first pixel masked
        image.push_back(mask);
        image.insert(image.end(), 3, 0);
    }
    // The directory comes before the image: 6 bytes of file header (reserved, type 1 for icons,
    // one image), then a 16-byte entry with size, colours, planes, depth, length and offset.
    std::vector<std::uint8_t> file;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, 1);
    file.push_back(2);
    file.push_back(2);
    file.push_back(16);
    file.push_back(0);
    Put16(file, 1);
    Put16(file, 4);
    Put32(file, static_cast<std::uint32_t>(image.size()));
    // The image starts right after the directory, at 6 + 16 = 22.
    Put32(file, 22);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

// Registers the three resources under one module for each test and checks afterwards that no icon,
// image list or picture has leaked. The vectors are members so that the registered bytes outlive
// their registration.
class ImagesTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_bitmap = TwoImageBitmap();
        m_icon = SmallIcon();
        // Only a header: 100 rows of 300 bytes are announced, and none follow.
        m_short = Header(100, 100, 24, 0);
        platform::RegisterModuleResource(&kAnchor, u"BITMAP", 1, m_bitmap.data(), m_bitmap.size());
        platform::RegisterModuleResource(&kAnchor, u"ICON", 2, m_icon.data(), m_icon.size());
        platform::RegisterModuleResource(&kAnchor, u"BITMAP", 3, m_short.data(), m_short.size());
        // Icons are compared with the count at the start, while lists and pictures must come down
        // to zero.
        m_icons = platform::gdi::LiveIconCount();
    }
    void TearDown() override
    {
        platform::UnregisterModuleResources(&kAnchor);
        EXPECT_EQ(platform::gdi::LiveIconCount(), m_icons);
        EXPECT_EQ(platform::gdi::LiveImageListCount(), 0u);
        EXPECT_EQ(platform::gdi::LivePictureCount(), 0u);
    }

    static HMODULE Module() { return platform::ModuleOfAddress(&kAnchor); }

    // Its address stands for the module: resources are registered, looked up and removed by it.
    static const char kAnchor;
    std::vector<std::uint8_t> m_bitmap, m_icon, m_short;
    size_t m_icons = 0;
};
const char ImagesTest::kAnchor = 0;

TEST_F(ImagesTest, AnImageListCutsABitmapIntoMaskedIconsThatAPictureTakesWithIt)
{
    const auto bitmap = static_cast<HBITMAP>(LoadImageW(Module(), MAKEINTRESOURCEW(1), IMAGE_BITMAP, 0, 0, 0));
    ASSERT_NE(bitmap, nullptr);
    const auto model = platform::gdi::BitmapModel(bitmap);
    ASSERT_TRUE(model);
    // The model holds rows from the top down as 0xAARRGGBB with full alpha, so the order is the
    // reverse of the rows in the resource.
    EXPECT_EQ(model->pixels, (std::vector<std::uint32_t>{0xFFFF0000, 0xFFFFFFFF, 0xFF00FF00, 0xFFFFFFFF, 0xFF0000FF,
                                                         0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}));

    HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR32 | ILC_MASK, 2, 0);
    // White becomes the transparent colour. The 4-pixel width gives two images of 2 pixels, and
    // the result is the index of the first.
    ASSERT_EQ(ImageList_AddMasked(list, bitmap, RGB(255, 255, 255)), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    // Deleting the bitmap before an icon is taken shows that the list keeps its own pixels.
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(platform::gdi::BitmapModel(bitmap));
    HICON second = ImageList_GetIcon(list, 1, ILD_TRANSPARENT);
    EXPECT_EQ(ImageList_GetIcon(list, 2, ILD_TRANSPARENT), nullptr);
    // The icon is read only after its list is gone, so it must not depend on the list.
    EXPECT_TRUE(ImageList_Destroy(list));
    const auto icon = platform::gdi::IconModel(second);
    ASSERT_TRUE(icon);
    // The second image is columns 2 and 3: green and white above, white and white below. Only the
    // green pixel is opaque.
    EXPECT_EQ(icon->transparent, (std::vector<std::uint8_t>{0, 1, 1, 1}));
    EXPECT_EQ(icon->pixels[0], 0xFF00FF00u);

    PICTDESC description{};
    description.cbSizeofstruct = sizeof description;
    description.picType = PICTYPE_ICON;
    description.icon.hicon = second;
    IPicture* picture = nullptr;
    // TRUE hands the icon to the picture, which destroys it on its last Release.
    ASSERT_EQ(OleCreatePictureIndirect(&description, IID_IPicture, TRUE, reinterpret_cast<void**>(&picture)), S_OK);
    SHORT type = 0;
    OLE_XSIZE_HIMETRIC width = 0;
    OLE_HANDLE handle = 0;
    ASSERT_EQ(picture->get_Type(&type), S_OK);
    EXPECT_EQ(type, PICTYPE_ICON);
    ASSERT_EQ(picture->get_Width(&width), S_OK);
    // 2 × 2540 / 96 is 52.9, rounded to 53.
    EXPECT_EQ(width, 53);  // 2 pixels at 96 dpi in hundredths of a millimetre
    ASSERT_EQ(picture->get_Handle(&handle), S_OK);
    // OLE_HANDLE has 32 bits, so the icon's handle is narrowed the same way before comparing.
    EXPECT_EQ(handle, static_cast<OLE_HANDLE>(reinterpret_cast<ULONG_PTR>(second)));
    picture->Release();
    EXPECT_FALSE(platform::gdi::IconModel(second));  // the picture owned it

    // A picture that does not own its icon leaves it to the caller.
    HICON kept = static_cast<HICON>(LoadImageW(Module(), MAKEINTRESOURCEW(2), IMAGE_ICON, 2, 2, 0));
    ASSERT_NE(kept, nullptr);
    description.icon.hicon = kept;
    ASSERT_EQ(OleCreatePictureIndirect(&description, IID_IPicture, FALSE, reinterpret_cast<void**>(&picture)), S_OK);
    picture->Release();
    // Success here proves that the release left the icon alive.
    EXPECT_TRUE(DestroyIcon(kept));
}

TEST_F(ImagesTest, IconsComeAtTheirOwnSizeWithTheirMask)
{
    HICON icon = static_cast<HICON>(LoadImageW(Module(), MAKEINTRESOURCEW(2), IMAGE_ICON, 2, 2, 0));
    ASSERT_NE(icon, nullptr);
    const auto model = platform::gdi::IconModel(icon);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->bitsPerPixel, 4);
    // Masking does not alter colour: the top left pixel keeps its black and is only flagged in
    // transparent.
    EXPECT_EQ(model->pixels, (std::vector<std::uint32_t>{0xFF000000, 0xFFFFFF00, 0xFFFFFF00, 0xFF000000}));
    EXPECT_EQ(model->transparent, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
}

TEST_F(ImagesTest, ResourcesThatAreMissingOrDoNotHoldTheirImageGiveNoHandle)
{
    SetLastError(0);
    EXPECT_EQ(LoadImageW(Module(), MAKEINTRESOURCEW(9), IMAGE_BITMAP, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    // A header that announces more rows than the resource holds.
    EXPECT_EQ(LoadImageW(Module(), MAKEINTRESOURCEW(3), IMAGE_BITMAP, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    // An icon without an image of the size asked for is not scaled.
    EXPECT_EQ(LoadImageW(Module(), MAKEINTRESOURCEW(2), IMAGE_ICON, 48, 48, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    // The zeroed description leaves the icon handle null, which is refused.
    PICTDESC description{};
    description.cbSizeofstruct = sizeof description;
    description.picType = PICTYPE_ICON;
    IPicture* picture = nullptr;
    EXPECT_EQ(OleCreatePictureIndirect(&description, IID_IPicture, TRUE, reinterpret_cast<void**>(&picture)),
              E_INVALIDARG);
    EXPECT_EQ(picture, nullptr);
}

}  // namespace
