/*
 * Fixes the memory layout and the numbers that an application, a source manager and a data source
 * must agree on byte for byte. A request is a group, a data type and a message passed to an entry
 * point, with a structure from here behind its TW_MEMREF argument; the answer is a return code,
 * and a TW_STATUS gives the reason for a failure. Capability values travel one level deeper, in a
 * container block that TW_CAPABILITY refers to by handle and that the byte helpers at the end
 * decode. The structures must stay between the pack push and pop, and the size assertions stop the
 * build when a field or the packing changes a layout.
 */
#pragma once

// TWAIN 2 declarations: the types, structures and constants of the public
// TWAIN standard that the stack speaks to a data source, with the standard's
// packing (2 bytes) and widths. Handles and memory references are
// pointer-sized.
#include <cstdint>

#pragma pack(push, 2)

using TW_INT8 = std::int8_t;
using TW_INT16 = std::int16_t;
using TW_INT32 = std::int32_t;
using TW_UINT8 = std::uint8_t;
using TW_UINT16 = std::uint16_t;
using TW_UINT32 = std::uint32_t;
using TW_BOOL = std::uint16_t;
using TW_HANDLE = void*;
using TW_MEMREF = void*;
using TW_UINTPTR = std::uintptr_t;

using TW_STR32 = char[34];
using TW_STR64 = char[66];
using TW_STR128 = char[130];
using TW_STR255 = char[256];

static_assert(sizeof(TW_HANDLE) == sizeof(void*) && sizeof(TW_UINTPTR) == sizeof(void*));

// A signed fixed-point number worth Whole + Frac / 65536. 8.5 is Whole 8, Frac 32768. Frac only
// ever adds, so a negative value rounds Whole down: -0.25 is Whole -1, Frac 49152.
struct TW_FIX32 {
    TW_INT16 Whole;
    TW_UINT16 Frac;
};
static_assert(sizeof(TW_FIX32) == 4);

struct TW_FRAME {
    TW_FIX32 Left;
    TW_FIX32 Top;
    TW_FIX32 Right;
    TW_FIX32 Bottom;
};
static_assert(sizeof(TW_FRAME) == 16);

// Four 16-bit fields and a 34-byte string, 8 + 34 = 42 bytes. The text lies inside the structure,
// so it has to be cut to fit the array with its terminator.
struct TW_VERSION {
    TW_UINT16 MajorNum;
    TW_UINT16 MinorNum;
    TW_UINT16 Language;
    TW_UINT16 Country;
    TW_STR32 Info;
};
static_assert(sizeof(TW_VERSION) == 42);

// Names one party of a call; the entry points take it by pointer. SupportedGroups starts at 4 + 42
// + 2 + 2 = 50, which is no multiple of 4, so default alignment would move it and every string
// after it.
struct TW_IDENTITY {
    TW_UINT32 Id;
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor;
    TW_UINT16 ProtocolMinor;
    TW_UINT32 SupportedGroups;
    TW_STR32 Manufacturer;
    TW_STR32 ProductFamily;
    TW_STR32 ProductName;
};
static_assert(sizeof(TW_IDENTITY) == 156);
using pTW_IDENTITY = TW_IDENTITY*;

// ConType says which container layout the block behind hContainer has, so it must be looked at
// before any offset into that block is chosen. With 8-byte pointers the handle sits at offset 4
// and the size is 12, not the 16 of default alignment.
struct TW_CAPABILITY {
    TW_UINT16 Cap;
    TW_UINT16 ConType;
    TW_HANDLE hContainer;
};
static_assert(sizeof(TW_CAPABILITY) == 4 + sizeof(void*));

// The containers a capability's hContainer holds. Their bytes come from the
// data source: code reads them field by field at these offsets, bounded by
// the block's size, never through the structures.
struct TW_ONEVALUE {
    TW_UINT16 ItemType;
    // Declared as 32 bits, but a wider item continues past the end of the structure: a TW_FRAME
    // value needs 2 + 16 = 18 bytes, so the size of this structure is no upper bound for the
    // block.
    TW_UINT32 Item;
};
static_assert(sizeof(TW_ONEVALUE) == 6);

struct TW_ARRAY {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    // The start of NumItems packed items, each as wide as ItemType says. The header is 6 bytes,
    // but the size is 8, since 7 is rounded up to the 2-byte alignment; a block size worked out
    // from sizeof would be wrong.
    TW_UINT8 ItemList[1];
};
static_assert(sizeof(TW_ARRAY) == 8);

struct TW_ENUMERATION {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    // Both indexes count from 0 and are positions in ItemList, not values. They have to be
    // compared with NumItems before use, and an empty list leaves no valid index.
    TW_UINT32 CurrentIndex;
    TW_UINT32 DefaultIndex;
    TW_UINT8 ItemList[1];
};
static_assert(sizeof(TW_ENUMERATION) == 16);

// Describes the values from MinValue to MaxValue in steps of StepSize. Each field is a 32-bit slot
// whose bits are read according to ItemType, so comparing TW_FIX32 or signed limits as plain
// unsigned numbers gives a wrong order.
struct TW_RANGE {
    TW_UINT16 ItemType;
    TW_UINT32 MinValue;
    TW_UINT32 MaxValue;
    TW_UINT32 StepSize;
    TW_UINT32 DefaultValue;
    TW_UINT32 CurrentValue;
};
static_assert(sizeof(TW_RANGE) == 22);

// Byte offsets of the container fields.
constexpr unsigned kTwOneValueItem = 2;
constexpr unsigned kTwArrayNumItems = 2;
// The 2-byte type and the 4-byte count come first. Three TWTY_UINT16 items thus need a block of 6
// + 3 * 2 = 12 bytes.
constexpr unsigned kTwArrayItems = 6;
constexpr unsigned kTwEnumNumItems = 2;
constexpr unsigned kTwEnumCurrentIndex = 6;
constexpr unsigned kTwEnumDefaultIndex = 10;
// Item i starts at 14 + i * width: with TWTY_UINT16 items, index 2 is at 14 + 4 = 18. A large
// count from the source can overflow this product in 32 bits, so the bound has to be checked
// without wrapping.
constexpr unsigned kTwEnumItems = 14;
constexpr unsigned kTwRangeMin = 2;
constexpr unsigned kTwRangeMax = 6;
constexpr unsigned kTwRangeStep = 10;
constexpr unsigned kTwRangeDefault = 14;
// The last field, ending at 18 + 4 = 22, which is the least size a range block must have.
constexpr unsigned kTwRangeCurrent = 18;

struct TW_STATUS {
    TW_UINT16 ConditionCode;
    TW_UINT16 Data;
};
static_assert(sizeof(TW_STATUS) == 4);

struct TW_USERINTERFACE {
    TW_BOOL ShowUI;
    TW_BOOL ModalUI;
    TW_HANDLE hParent;
};
static_assert(sizeof(TW_USERINTERFACE) == 4 + sizeof(void*));

// Carries a window-system event to the source with MSG_PROCESSEVENT; the source puts its own
// message, such as MSG_XFERREADY, in TWMessage, or MSG_NULL when it has none.
struct TW_EVENT {
    TW_MEMREF pEvent;
    TW_UINT16 TWMessage;
};
static_assert(sizeof(TW_EVENT) == sizeof(void*) + 2);

struct TW_CALLBACK {
    TW_MEMREF CallBackProc;
    TW_UINTPTR RefCon;
    TW_INT16 Message;
};
static_assert(sizeof(TW_CALLBACK) == 2 * sizeof(void*) + 2);

struct TW_PENDINGXFERS {
    // Unsigned, so a source that does not know how many transfers remain and reports -1 shows up
    // as 65535; treat it as "more to come", not as a real count.
    TW_UINT16 Count;
    union {
        TW_UINT32 EOJ;
        TW_UINT32 Reserved;
    };
};
static_assert(sizeof(TW_PENDINGXFERS) == 6);

struct TW_SETUPMEMXFER {
    TW_UINT32 MinBufSize;
    TW_UINT32 MaxBufSize;
    TW_UINT32 Preferred;
};
static_assert(sizeof(TW_SETUPMEMXFER) == 12);

// Flags combines one owner bit with one bit that says whether TheMem is a pointer or a handle, so
// TheMem must not be dereferenced before Flags is known.
struct TW_MEMORY {
    TW_UINT32 Flags;
    TW_UINT32 Length;
    TW_MEMREF TheMem;
};
static_assert(sizeof(TW_MEMORY) == 8 + sizeof(void*));

// One strip or tile of a memory transfer. BytesPerRow may include padding, so rows are stepped by
// it and not by a width computed from Columns. Memory begins at 2 + 6 * 4 = 26, directly after the
// counters.
struct TW_IMAGEMEMXFER {
    TW_UINT16 Compression;
    TW_UINT32 BytesPerRow;
    TW_UINT32 Columns;
    TW_UINT32 Rows;
    TW_UINT32 XOffset;
    TW_UINT32 YOffset;
    TW_UINT32 BytesWritten;
    TW_MEMORY Memory;
};
static_assert(sizeof(TW_IMAGEMEMXFER) == 26 + sizeof(TW_MEMORY));

struct TW_IMAGEINFO {
    TW_FIX32 XResolution;
    TW_FIX32 YResolution;
    TW_INT32 ImageWidth;
    // Signed because -1 stands for a length not yet known while the page is still being scanned;
    // it must not go unchecked into a buffer size.
    TW_INT32 ImageLength;
    TW_INT16 SamplesPerPixel;
    TW_INT16 BitsPerSample[8];
    TW_INT16 BitsPerPixel;
    TW_BOOL Planar;
    TW_INT16 PixelType;
    TW_UINT16 Compression;
};
static_assert(sizeof(TW_IMAGEINFO) == 42);

struct TW_IMAGELAYOUT {
    TW_FRAME Frame;
    TW_UINT32 DocumentNumber;
    TW_UINT32 PageNumber;
    TW_UINT32 FrameNumber;
};
static_assert(sizeof(TW_IMAGELAYOUT) == 28);

// A block of source settings whose content only the source understands; InfoLength is the number
// of valid bytes, which may be less than the size of the memory behind hData.
struct TW_CUSTOMDSDATA {
    TW_UINT32 InfoLength;
    TW_HANDLE hData;
};
static_assert(sizeof(TW_CUSTOMDSDATA) == 4 + sizeof(void*));

struct TW_ELEMENT8 {
    TW_UINT8 Index;
    TW_UINT8 Channel1;
    TW_UINT8 Channel2;
    TW_UINT8 Channel3;
};
static_assert(sizeof(TW_ELEMENT8) == 4);

// Response curves of 256 elements, as the stack always sends them.
struct TW_GRAYRESPONSE {
    TW_ELEMENT8 Response[256];
};
struct TW_RGBRESPONSE {
    TW_ELEMENT8 Response[256];
};
static_assert(sizeof(TW_GRAYRESPONSE) == 1024 && sizeof(TW_RGBRESPONSE) == 1024);

struct TW_INFO {
    TW_UINT16 InfoID;
    TW_UINT16 ItemType;
    TW_UINT16 NumItems;
    // Two names for the same 16 bits; writing one changes the other.
    union {
        TW_UINT16 ReturnCode;
        TW_UINT16 CondCode;
    };
    // Pointer-wide because it holds either a small value itself or a handle to data too large for
    // it; ItemType and NumItems decide which, once ReturnCode shows that the item was delivered.
    TW_UINTPTR Item;
};
static_assert(sizeof(TW_INFO) == 8 + sizeof(void*));

struct TW_EXTIMAGEINFO {
    TW_UINT32 NumInfos;
    // The first of NumInfos entries that follow one another without padding. A request for three
    // items takes 4 + 3 * 16 = 52 bytes with 8-byte pointers, so the block is allocated by count
    // and not by sizeof.
    TW_INFO Info[1];
};
static_assert(sizeof(TW_EXTIMAGEINFO) == 4 + sizeof(TW_INFO));

using DSMENTRYPROC = TW_UINT16 (*)(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 group, TW_UINT16 dataType,
                                   TW_UINT16 message, TW_MEMREF data);
using DSENTRYPROC = TW_UINT16 (*)(pTW_IDENTITY origin, TW_UINT32 group, TW_UINT16 dataType, TW_UINT16 message,
                                  TW_MEMREF data);
using DSM_MEMALLOCATE = TW_HANDLE (*)(TW_UINT32 size);
using DSM_MEMFREE = void (*)(TW_HANDLE handle);
using DSM_MEMLOCK = TW_MEMREF (*)(TW_HANDLE handle);
using DSM_MEMUNLOCK = void (*)(TW_HANDLE handle);

// The table of memory functions that both sides share, so that a handle allocated by one can be
// locked and freed by the other. With 8-byte pointers DSM_Entry lies at offset 4, and the whole is
// 44 bytes.
struct TW_ENTRYPOINT {
    TW_UINT32 Size;
    DSMENTRYPROC DSM_Entry;
    DSM_MEMALLOCATE DSM_MemAllocate;
    DSM_MEMFREE DSM_MemFree;
    DSM_MEMLOCK DSM_MemLock;
    DSM_MEMUNLOCK DSM_MemUnlock;
};
static_assert(sizeof(TW_ENTRYPOINT) == 4 + 5 * sizeof(void*));

#pragma pack(pop)

// Data groups and the supported-groups flags of an identity.
constexpr TW_UINT32 DG_CONTROL = 0x0001;
constexpr TW_UINT32 DG_IMAGE = 0x0002;
constexpr TW_UINT32 DG_AUDIO = 0x0004;
// The DF_ bits lie far above the group bits, so one 32-bit field holds both: DG_CONTROL | DG_IMAGE
// | DF_APP2 is 0x20000003. Test them with a mask, never by equality.
constexpr TW_UINT32 DF_DSM2 = 0x10000000;
constexpr TW_UINT32 DF_APP2 = 0x20000000;
constexpr TW_UINT32 DF_DS2 = 0x40000000;

// Data argument types.
constexpr TW_UINT16 DAT_NULL = 0x0000;
constexpr TW_UINT16 DAT_CAPABILITY = 0x0001;
constexpr TW_UINT16 DAT_EVENT = 0x0002;
constexpr TW_UINT16 DAT_IDENTITY = 0x0003;
constexpr TW_UINT16 DAT_PARENT = 0x0004;
constexpr TW_UINT16 DAT_PENDINGXFERS = 0x0005;
constexpr TW_UINT16 DAT_SETUPMEMXFER = 0x0006;
constexpr TW_UINT16 DAT_SETUPFILEXFER = 0x0007;
constexpr TW_UINT16 DAT_STATUS = 0x0008;
constexpr TW_UINT16 DAT_USERINTERFACE = 0x0009;
constexpr TW_UINT16 DAT_XFERGROUP = 0x000A;
constexpr TW_UINT16 DAT_CUSTOMDSDATA = 0x000C;
constexpr TW_UINT16 DAT_CALLBACK = 0x0010;
constexpr TW_UINT16 DAT_CALLBACK2 = 0x0012;
constexpr TW_UINT16 DAT_ENTRYPOINT = 0x0403;
constexpr TW_UINT16 DAT_IMAGEINFO = 0x0101;
constexpr TW_UINT16 DAT_IMAGELAYOUT = 0x0102;
constexpr TW_UINT16 DAT_IMAGEMEMXFER = 0x0103;
constexpr TW_UINT16 DAT_IMAGENATIVEXFER = 0x0104;
constexpr TW_UINT16 DAT_IMAGEFILEXFER = 0x0105;
constexpr TW_UINT16 DAT_GRAYRESPONSE = 0x0107;
constexpr TW_UINT16 DAT_RGBRESPONSE = 0x0108;
constexpr TW_UINT16 DAT_EXTIMAGEINFO = 0x010B;
constexpr TW_UINT16 DAT_CUSTOMBASE = 0x8000;

// Messages.
constexpr TW_UINT16 MSG_NULL = 0x0000;
constexpr TW_UINT16 MSG_GET = 0x0001;
constexpr TW_UINT16 MSG_GETCURRENT = 0x0002;
constexpr TW_UINT16 MSG_GETDEFAULT = 0x0003;
constexpr TW_UINT16 MSG_SET = 0x0006;
constexpr TW_UINT16 MSG_RESET = 0x0007;
// This and the next three travel from the source to the application, the reverse of the requests
// around them.
constexpr TW_UINT16 MSG_XFERREADY = 0x0101;
constexpr TW_UINT16 MSG_CLOSEDSREQ = 0x0102;
constexpr TW_UINT16 MSG_CLOSEDSOK = 0x0103;
constexpr TW_UINT16 MSG_DEVICEEVENT = 0x0104;
constexpr TW_UINT16 MSG_OPENDSM = 0x0301;
constexpr TW_UINT16 MSG_CLOSEDSM = 0x0302;
constexpr TW_UINT16 MSG_OPENDS = 0x0401;
constexpr TW_UINT16 MSG_CLOSEDS = 0x0402;
constexpr TW_UINT16 MSG_DISABLEDS = 0x0501;
constexpr TW_UINT16 MSG_ENABLEDS = 0x0502;
constexpr TW_UINT16 MSG_ENABLEDSUIONLY = 0x0503;
constexpr TW_UINT16 MSG_PROCESSEVENT = 0x0601;
constexpr TW_UINT16 MSG_ENDXFER = 0x0701;
constexpr TW_UINT16 MSG_STOPFEEDER = 0x0702;
constexpr TW_UINT16 MSG_REGISTER_CALLBACK = 0x0902;
constexpr TW_UINT16 MSG_INVOKE_CALLBACK = 0x0903;
constexpr TW_UINT16 MSG_CUSTOMBASE = 0x8000;

// Return codes.
constexpr TW_UINT16 TWRC_SUCCESS = 0;
constexpr TW_UINT16 TWRC_FAILURE = 1;
// The request was carried out, but not exactly as asked; a caller that set a value should read it
// back to learn what is in force.
constexpr TW_UINT16 TWRC_CHECKSTATUS = 2;
constexpr TW_UINT16 TWRC_CANCEL = 3;
constexpr TW_UINT16 TWRC_DSEVENT = 4;
constexpr TW_UINT16 TWRC_NOTDSEVENT = 5;
// A completed transfer answers with this and not with TWRC_SUCCESS, so a test for 0 alone would
// take the last strip of a page for an error.
constexpr TW_UINT16 TWRC_XFERDONE = 6;
constexpr TW_UINT16 TWRC_ENDOFLIST = 7;
constexpr TW_UINT16 TWRC_INFONOTSUPPORTED = 8;
constexpr TW_UINT16 TWRC_DATANOTAVAILABLE = 9;
constexpr TW_UINT16 TWRC_BUSY = 10;
constexpr TW_UINT16 TWRC_SCANNERLOCKED = 11;

// Condition codes.
constexpr TW_UINT16 TWCC_SUCCESS = 0;
constexpr TW_UINT16 TWCC_BUMMER = 1;
constexpr TW_UINT16 TWCC_LOWMEMORY = 2;
constexpr TW_UINT16 TWCC_NODS = 3;
constexpr TW_UINT16 TWCC_MAXCONNECTIONS = 4;
constexpr TW_UINT16 TWCC_OPERATIONERROR = 5;
constexpr TW_UINT16 TWCC_BADCAP = 6;
// The codes jump from 6 to 9 here, so they cannot index a dense table.
constexpr TW_UINT16 TWCC_BADPROTOCOL = 9;
constexpr TW_UINT16 TWCC_BADVALUE = 10;
constexpr TW_UINT16 TWCC_SEQERROR = 11;
constexpr TW_UINT16 TWCC_BADDEST = 12;
constexpr TW_UINT16 TWCC_CAPUNSUPPORTED = 13;
constexpr TW_UINT16 TWCC_CAPBADOPERATION = 14;
constexpr TW_UINT16 TWCC_CAPSEQERROR = 15;
constexpr TW_UINT16 TWCC_DENIED = 16;
constexpr TW_UINT16 TWCC_FILEEXISTS = 17;
constexpr TW_UINT16 TWCC_FILENOTFOUND = 18;
constexpr TW_UINT16 TWCC_NOTEMPTY = 19;
constexpr TW_UINT16 TWCC_PAPERJAM = 20;
constexpr TW_UINT16 TWCC_PAPERDOUBLEFEED = 21;
constexpr TW_UINT16 TWCC_FILEWRITEERROR = 22;
constexpr TW_UINT16 TWCC_CHECKDEVICEONLINE = 23;
constexpr TW_UINT16 TWCC_INTERLOCK = 24;
constexpr TW_UINT16 TWCC_DAMAGEDCORNER = 25;
constexpr TW_UINT16 TWCC_FOCUSERROR = 26;
constexpr TW_UINT16 TWCC_DOCTOOLIGHT = 27;
constexpr TW_UINT16 TWCC_DOCTOODARK = 28;
constexpr TW_UINT16 TWCC_NOMEDIA = 29;

// Container types.
constexpr TW_UINT16 TWON_ARRAY = 3;
constexpr TW_UINT16 TWON_ENUMERATION = 4;
constexpr TW_UINT16 TWON_ONEVALUE = 5;
constexpr TW_UINT16 TWON_RANGE = 6;
constexpr TW_UINT16 TWON_DONTCARE8 = 0xFF;
constexpr TW_UINT16 TWON_DONTCARE16 = 0xFFFF;

// Item types.
constexpr TW_UINT16 TWTY_INT8 = 0x0000;
constexpr TW_UINT16 TWTY_INT16 = 0x0001;
constexpr TW_UINT16 TWTY_INT32 = 0x0002;
constexpr TW_UINT16 TWTY_UINT8 = 0x0003;
constexpr TW_UINT16 TWTY_UINT16 = 0x0004;
constexpr TW_UINT16 TWTY_UINT32 = 0x0005;
constexpr TW_UINT16 TWTY_BOOL = 0x0006;
// Read as one little-endian 32-bit value, Whole is the low half and Frac the high half: 8.5 is the
// bytes 08 00 00 80, or 0x80000008. Split it at bit 16 rather than converting the number.
constexpr TW_UINT16 TWTY_FIX32 = 0x0007;
constexpr TW_UINT16 TWTY_FRAME = 0x0008;
// String items have a fixed width, the full size of their array type: 34, 66, 130 and 256 bytes
// for the four types from here on.
constexpr TW_UINT16 TWTY_STR32 = 0x0009;
constexpr TW_UINT16 TWTY_STR64 = 0x000A;
constexpr TW_UINT16 TWTY_STR128 = 0x000B;
constexpr TW_UINT16 TWTY_STR255 = 0x000C;
constexpr TW_UINT16 TWTY_HANDLE = 0x000F;

// Capabilities.
constexpr TW_UINT16 CAP_XFERCOUNT = 0x0001;
constexpr TW_UINT16 ICAP_COMPRESSION = 0x0100;
constexpr TW_UINT16 ICAP_PIXELTYPE = 0x0101;
constexpr TW_UINT16 ICAP_UNITS = 0x0102;
constexpr TW_UINT16 ICAP_XFERMECH = 0x0103;
constexpr TW_UINT16 CAP_FEEDERENABLED = 0x1002;
constexpr TW_UINT16 CAP_FEEDERLOADED = 0x1003;
constexpr TW_UINT16 CAP_AUTOFEED = 0x1007;
constexpr TW_UINT16 CAP_INDICATORS = 0x100B;
constexpr TW_UINT16 CAP_DUPLEX = 0x1012;
constexpr TW_UINT16 CAP_DUPLEXENABLED = 0x1013;
constexpr TW_UINT16 CAP_CUSTOMDSDATA = 0x1015;
constexpr TW_UINT16 CAP_CAMERAENABLED = 0x1036;
constexpr TW_UINT16 CAP_AUTOMATICSENSEMEDIUM = 0x103B;
constexpr TW_UINT16 CAP_DOUBLEFEEDDETECTION = 0x1046;
constexpr TW_UINT16 CAP_DOUBLEFEEDDETECTIONRESPONSE = 0x1049;
constexpr TW_UINT16 ICAP_BRIGHTNESS = 0x1101;
constexpr TW_UINT16 ICAP_CONTRAST = 0x1103;
constexpr TW_UINT16 ICAP_FILTER = 0x1106;
constexpr TW_UINT16 ICAP_HALFTONES = 0x1109;
constexpr TW_UINT16 ICAP_ORIENTATION = 0x1110;
constexpr TW_UINT16 ICAP_PHYSICALWIDTH = 0x1111;
constexpr TW_UINT16 ICAP_PHYSICALHEIGHT = 0x1112;
constexpr TW_UINT16 ICAP_XNATIVERESOLUTION = 0x1116;
constexpr TW_UINT16 ICAP_YNATIVERESOLUTION = 0x1117;
constexpr TW_UINT16 ICAP_XRESOLUTION = 0x1118;
constexpr TW_UINT16 ICAP_YRESOLUTION = 0x1119;
constexpr TW_UINT16 ICAP_ROTATION = 0x1121;
constexpr TW_UINT16 ICAP_SUPPORTEDSIZES = 0x1122;
constexpr TW_UINT16 ICAP_THRESHOLD = 0x1123;
constexpr TW_UINT16 ICAP_BITDEPTHREDUCTION = 0x112C;
constexpr TW_UINT16 ICAP_MINIMUMHEIGHT = 0x1130;
constexpr TW_UINT16 ICAP_MINIMUMWIDTH = 0x1131;
constexpr TW_UINT16 ICAP_AUTODISCARDBLANKPAGES = 0x1134;
constexpr TW_UINT16 ICAP_NOISEFILTER = 0x1149;
constexpr TW_UINT16 ICAP_OVERSCAN = 0x114A;
constexpr TW_UINT16 ICAP_AUTOMATICBORDERDETECTION = 0x1150;
constexpr TW_UINT16 ICAP_AUTOMATICDESKEW = 0x1151;
constexpr TW_UINT16 ICAP_AUTOMATICROTATE = 0x1152;
constexpr TW_UINT16 ICAP_JPEGQUALITY = 0x1153;
constexpr TW_UINT16 ICAP_AUTOMATICLENGTHDETECTION = 0x1158;
constexpr TW_UINT16 ICAP_AUTOMATICCOLORENABLED = 0x1159;
constexpr TW_UINT16 ICAP_AUTOMATICCOLORNONCOLORPIXELTYPE = 0x115A;

// Capability values.
constexpr TW_UINT16 TWUN_INCHES = 0;
constexpr TW_UINT16 TWUN_CENTIMETERS = 1;
constexpr TW_UINT16 TWUN_PICAS = 2;
constexpr TW_UINT16 TWUN_POINTS = 3;
constexpr TW_UINT16 TWUN_TWIPS = 4;
constexpr TW_UINT16 TWUN_PIXELS = 5;
constexpr TW_UINT16 TWUN_MILLIMETERS = 6;
constexpr TW_UINT16 TWSX_NATIVE = 0;
constexpr TW_UINT16 TWSX_FILE = 1;
constexpr TW_UINT16 TWSX_MEMORY = 2;
constexpr TW_UINT16 TWPT_BW = 0;
constexpr TW_UINT16 TWPT_GRAY = 1;
constexpr TW_UINT16 TWPT_RGB = 2;
constexpr TW_UINT16 TWBR_THRESHOLD = 0;
constexpr TW_UINT16 TWBR_HALFTONE = 1;
constexpr TW_UINT16 TWBR_CUSTHALFTONE = 2;
constexpr TW_UINT16 TWBR_DIFFUSION = 3;
constexpr TW_UINT16 TWBR_DYNAMICTHRESHOLD = 4;
constexpr TW_UINT16 TWFT_RED = 0;
constexpr TW_UINT16 TWFT_GREEN = 1;
constexpr TW_UINT16 TWFT_BLUE = 2;
// Zero already means red, so "no filter" has to be sent as 3.
constexpr TW_UINT16 TWFT_NONE = 3;
constexpr TW_UINT16 TWCP_NONE = 0;
constexpr TW_UINT16 TWCP_JPEG = 6;
constexpr TW_UINT16 TWDF_ULTRASONIC = 0;
constexpr TW_UINT16 TWDF_BYLENGTH = 1;
constexpr TW_UINT16 TWDF_INFRARED = 2;
// Negative, hence signed. In a container's 32-bit item it appears as 0xFFFFFFFE, which must be
// cast to TW_INT32 before it is compared.
constexpr TW_INT32 TWBP_DISABLE = -2;
constexpr TW_INT32 TWBP_AUTO = -1;
// With chocolate a pixel value of 0 is the darkest shade, with vanilla the lightest; mixing them
// up inverts the image.
constexpr TW_UINT16 TWPF_CHOCOLATE = 0;
constexpr TW_UINT16 TWPF_VANILLA = 1;
constexpr TW_UINT16 TWBT_PDF417 = 12;
constexpr TW_UINT16 TWBT_QRCODE = 20;

// Memory transfer flags.
constexpr TW_UINT32 TWMF_APPOWNS = 0x0001;
constexpr TW_UINT32 TWMF_DSMOWNS = 0x0002;
constexpr TW_UINT32 TWMF_DSOWNS = 0x0004;
constexpr TW_UINT32 TWMF_POINTER = 0x0008;
constexpr TW_UINT32 TWMF_HANDLE = 0x0010;
// An application's own buffer passed by plain pointer: 0x0001 | 0x0008 = 9.
static_assert((TWMF_APPOWNS | TWMF_POINTER) == 9);

// Extended image information items.
constexpr TW_UINT16 TWEI_BARCODEX = 0x1200;
constexpr TW_UINT16 TWEI_BARCODEY = 0x1201;
constexpr TW_UINT16 TWEI_BARCODETEXT = 0x1202;
constexpr TW_UINT16 TWEI_BARCODETYPE = 0x1203;
constexpr TW_UINT16 TWEI_PATCHCODE = 0x1212;
constexpr TW_UINT16 TWEI_BARCODECOUNT = 0x1219;
constexpr TW_UINT16 TWEI_CHAPTERNUMBER = 0x1239;
constexpr TW_UINT16 TWEI_DOCUMENTNUMBER = 0x123A;
constexpr TW_UINT16 TWEI_PAGENUMBER = 0x123B;
constexpr TW_UINT16 TWEI_FRAMENUMBER = 0x123D;
constexpr TW_UINT16 TWEI_PIXELFLAVOR = 0x123F;
constexpr TW_UINT16 TWEI_PAGESIDE = 0x1245;
constexpr TW_UINT16 TWEI_PAPERCOUNT = 0x1249;
constexpr TW_UINT16 TWEI_PRINTERTEXT = 0x124A;

// Languages and countries of an identity's version.
constexpr TW_UINT16 TWLG_ENGLISH_USA = 13;
constexpr TW_UINT16 TWCY_USA = 1;

// Reads the data source's container bytes: little-endian fields at a byte
// offset.
inline TW_UINT16 TwReadUInt16(const unsigned char* bytes, unsigned offset)
{
    // The bytes 34 12 give 0x1234. There is no bounds check: the caller must know that offset + 2
    // lies within the block.
    return static_cast<TW_UINT16>(bytes[offset] | (bytes[offset + 1] << 8));
}
// Needs offset + 4 bytes in the block. Working byte by byte also avoids a misaligned load, since
// container fields sit at offsets such as 2, 6 and 10.
inline TW_UINT32 TwReadUInt32(const unsigned char* bytes, unsigned offset)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit. The bytes 78 56 34 12 give 0x12345678.
    return static_cast<TW_UINT32>(bytes[offset]) | (static_cast<TW_UINT32>(bytes[offset + 1]) << 8) |
           (static_cast<TW_UINT32>(bytes[offset + 2]) << 16) | (static_cast<TW_UINT32>(bytes[offset + 3]) << 24);
}
inline void TwWriteUInt16(unsigned char* bytes, unsigned offset, TW_UINT16 value)
{
    // The cast keeps the low 8 bits, so 0x1234 is stored as 34 12 and TwReadUInt16 gets the same
    // value back.
    bytes[offset] = static_cast<unsigned char>(value);
    bytes[offset + 1] = static_cast<unsigned char>(value >> 8);
}
inline void TwWriteUInt32(unsigned char* bytes, unsigned offset, TW_UINT32 value)
{
    // Shifts by 0, 8, 16 and 24 put the lowest byte first, the inverse of TwReadUInt32; the caller
    // must have 4 writable bytes from offset on.
    for (unsigned i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}
