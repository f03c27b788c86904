// The launcher's records byte for byte, and the values of its enumerations.
#include <gtest/gtest.h>

#include <cstring>

#include "launcher/ak_scan_types.h"
#include "platform/twain/twain.h"

namespace {

// Checks order, width and byte order at once: the fields are filled by name with rising numbers
// and the memory is then read back as plain bytes. The lists below must follow the order of the
// structure, and together with the two enumeration fields they make 18 + 1 + 20 + 1 + 18 = 58
// words.
TEST(LauncherRecordsTest, ScanInformationIsFiftyEightLittleEndianWordsInTheLaunchersOrder)
{
    _AKSCANINFO info{};
    // Every field a distinct value, written by name.
    LONG n = 0x01010101;
    for (LONG* field : {&info.Flatbed, &info.Sheetfed, &info.ADF, &info.TPA, &info.Endorser, &info.OpticalXResolution,
                        &info.OpticalYResolution, &info.MaxBitDepthPerPixel, &info.BedWidth, &info.BedHeight,
                        &info.ADFBedWidth, &info.ADFBedHeight, &info.ADFMaxPages, &info.SupportedCompressionType,
                        &info.SupportedDataTypes, &info.WidthPixels, &info.WidthBytes, &info.Lines})
        *field = n++;
    // An enumeration cannot be reached through the LONG pointers of the lists, so it is set by
    // itself at its place in the sequence. As word 18 it gets 0x01010113.
    info.DataType = static_cast<_AKSCANMODE>(n++);
    for (LONG* field : {&info.PixelBits,
                        &info.Intensity,
                        &info.Contrast,
                        &info.Threshold,
                        &info.Xresolution,
                        &info.Yresolution,
                        &info.RedGamma,
                        &info.GreenGamma,
                        &info.BlueGamma,
                        &info.Window.xPos,
                        &info.Window.yPos,
                        &info.Window.xExtent,
                        &info.Window.yExtent,
                        &info.ToneMapParams.Saturation,
                        &info.ToneMapParams.Sharpen,
                        &info.ToneMapParams.Hue,
                        &info.ToneMapParams.RedGamma,
                        &info.ToneMapParams.GreenGamma,
                        &info.ToneMapParams.BlueGamma,
                        &info.ToneMapParams.GreyGamma})
        *field = n++;
    // Word 39 and the second enumeration, with the value 0x01010128.
    info.ScanHardware = static_cast<_AKSCANHRDW>(n++);
    for (LONG* field : {&info.Duplex, &info.ColorDropOut, &info.Negative, &info.Mirror, &info.AutoBack,
                        &info.ScanDirection, &info.Demoire, &info.ToneMap, &info.Compression, &info.RawDataFormat,
                        &info.RawPixelOrder, &info.bNeedDataAlignment, &info.DelayBetweenRead, &info.MaxBufferSize,
                        &info.Value, &info.LinesScanned, &info.PagesScanned, &info.ActiveSide})
        *field = n++;

    // Must hold before the copy below, which reads 232 bytes from the structure. 58 words of four
    // bytes leave no room for padding.
    ASSERT_EQ(sizeof info, 232u);
    unsigned char bytes[232];
    std::memcpy(bytes, &info, sizeof bytes);
    for (unsigned word = 0; word < 58; ++word) {
        // The last word, number 57, is 0x0101013A and must lie in memory as 3A 01 01 01. Only the
        // low byte differs between words, so a displaced field shows there.
        const ULONG expected = 0x01010101u + word;
        for (unsigned b = 0; b < 4; ++b)
            ASSERT_EQ(bytes[4 * word + b], static_cast<unsigned char>(expected >> (8 * b))) << "word " << word;
    }
}

TEST(LauncherRecordsTest, PointerFieldsHoldTheLaunchersAddresses)
{
    const char options[] = "BDR=3";
    _AKSCANINFO info{};
    info.Value = FieldFromPointer(options);
    // The address has to survive the way through the 32-bit field and back, whichever form the
    // field holds. Zero stands for the null pointer.
    EXPECT_EQ(PointerFromField<const char>(info.Value), options);
    EXPECT_EQ(PointerFromField<const char>(0), nullptr);
    // This is not a template, so both branches are compiled in each build and only one of them
    // runs.
    if constexpr (sizeof(void*) == 4) {
        EXPECT_EQ(static_cast<ULONG>(info.Value), reinterpret_cast<std::uintptr_t>(options));
    } else {
        // Where addresses are wider than the field, a token stands for the
        // address; a value that is no token gives no address.
        EXPECT_EQ(FieldFromPointer(options), info.Value);
        // An arbitrary number must be answered with null and not turned into an address.
        EXPECT_EQ(PointerFromField<const char>(0x43555354), nullptr);
    }
}

TEST(LauncherRecordsTest, EnumerationsCarryTheLaunchersValues)
{
    EXPECT_EQ(AKSCAN_INITIALIZE, 0x2301000u);
    EXPECT_EQ(AKSCAN_CONFIG, 0x2301009u);
    EXPECT_EQ(AKSCAN_GET_NETWORKNAME, 0x2301044u);
    EXPECT_EQ(AKSCAN_GET_SCANNER_TYPE, 0x230105Du);
    // Two names for one number: a switch cannot have both as separate cases, and the number alone
    // does not tell which was meant.
    EXPECT_EQ(AKHARDWARE_STATUS_DRIVERBUSY, AKHARDWARE_STATUS_DFDRECONFIG);
    EXPECT_EQ(AKHARDWARE_STATUS_BUTTON07, 0x8000000u);
    EXPECT_EQ(AKHARDWARE_STATUS_EVENT0A, 0x40000u);
    EXPECT_EQ(AKSCANMODE_SUPPORT_PYR_FLB_PRGSVIEW, 0x80000000u);
    EXPECT_EQ(AKSCANHRDW_TRANSPARANCY, 8u);
}

TEST(LauncherRecordsTest, TwainStructuresHaveTheirThirtyTwoBitLayout)
{
    // The skip returns from the test, so the sizes below are compared only where pointers have
    // four bytes. Several of these structures contain pointers or handles and are larger
    // elsewhere.
    if constexpr (sizeof(void*) != 4) GTEST_SKIP() << "the 32-bit layout is the i386 build's";
    EXPECT_EQ(sizeof(TW_ENTRYPOINT), 24u);
    EXPECT_EQ(sizeof(TW_CAPABILITY), 8u);
    EXPECT_EQ(sizeof(TW_IDENTITY), 156u);
    EXPECT_EQ(sizeof(TW_USERINTERFACE), 8u);
    // 38 is not a multiple of four, so the structure has to be packed to two bytes; natural
    // alignment would pad it to 40.
    EXPECT_EQ(sizeof(TW_IMAGEMEMXFER), 38u);
    EXPECT_EQ(sizeof(TW_INFO), 12u);
    // A four-byte field at offset 50 is again possible only with two-byte packing. Natural
    // alignment would move it to 52 and shift what follows.
    EXPECT_EQ(offsetof(TW_IDENTITY, SupportedGroups), 50u);
    EXPECT_EQ(offsetof(TW_IMAGEINFO, PixelType), 38u);
}

}  // namespace
