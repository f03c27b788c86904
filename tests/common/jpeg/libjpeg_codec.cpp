/*
 * Wraps libjpeg for tests: it draws a deterministic image, encodes it with chosen tables and
 * sampling, decodes a stream into pixels and header facts, and reads out the library's default
 * tables. Encoding and decoding share one error scheme, in which a fatal libjpeg error jumps back
 * into the wrapper and becomes an empty stream or a result with ok false. The two functions that
 * fetch default tables use the library's standard error manager instead and never compress
 * anything.
 */
#include "tests/common/jpeg/libjpeg_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace j82test {

namespace {

// The base must stay the first member: libjpeg stores only a pointer to it, and ErrorExit casts
// that pointer back to the whole struct to reach the jump buffer and message.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return to it. The text is formatted before the jump,
// while the failing object is still intact.
void ErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are counted by libjpeg itself (num_warnings); nothing is printed.
void EmitMessage(j_common_ptr cinfo, int level)
{
    // Negative levels are warnings about corrupt data and the others are trace messages. This
    // handler replaces the library's own, so without the increment DecodeResult::warnings would
    // stay 0.
    if (level < 0) cinfo->err->num_warnings++;
}

// Runs before the object is created, since creation can already raise an error. jpeg_std_error
// fills in every handler, so the two overrides must come after it.
void InstallErrors(jpeg_common_struct* cinfo, ErrorManager& err)
{
    cinfo->err = jpeg_std_error(&err.base);
    err.base.error_exit = ErrorExit;
    err.base.emit_message = EmitMessage;
    err.message[0] = 0;
}

}  // namespace

TestImage MakeTestImage(int width, int height, int components)
{
    TestImage image;
    image.width = width;
    image.height = height;
    image.components = components;
    image.pixels.resize(static_cast<size_t>(width) * height * components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                // Each channel gets its own slope, and inverting some of the 6 by 5 blocks adds
                // hard edges. For x=6, y=5, c=1 the value is 6*8 + 5*5 = 73; the block sum 1+1+1
                // is divisible by 3, so 182 is stored.
                int v = (x * (5 + 3 * c) + y * (7 - 2 * c)) & 0xFF;
                if (((x / 6) + (y / 5) + c) % 3 == 0) v = 255 - v;
                image.pixels[(static_cast<size_t>(y) * width + x) * components + c] = static_cast<std::uint8_t>(v);
            }
        }
    }
    return image;
}

Bytes EncodeWithLibjpeg(const TestImage& image, const EncodeOptions& options)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    Bytes stream;
    cinfo.err = nullptr;
    InstallErrors(reinterpret_cast<jpeg_common_struct*>(&cinfo), err);
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    cinfo.input_components = image.components;
    cinfo.in_color_space = image.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Needs in_color_space set beforehand, and overwrites the coding, marker and sampling
    // settings, so the options are applied only after it.
    jpeg_set_defaults(&cinfo);
    cinfo.optimize_coding = FALSE;
    cinfo.restart_interval = 0;
    cinfo.write_JFIF_header = options.jfifMarker ? TRUE : FALSE;
    cinfo.comp_info[0].h_samp_factor = options.lumaH;
    cinfo.comp_info[0].v_samp_factor = options.lumaV;
    unsigned int table[64];
    for (int i = 0; i < 64; ++i) table[i] = options.luminance[i];
    // A scale of 100 percent keeps the entries as given, except that the baseline flag limits them
    // to 1..255, so a 0 would be written as 1.
    jpeg_add_quant_table(&cinfo, 0, table, 100, TRUE);
    if (image.components == 3) {
        for (int i = 0; i < 64; ++i) table[i] = options.chrominance[i];
        jpeg_add_quant_table(&cinfo, 1, table, 100, TRUE);
    }
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline. The
    // start call has already written SOI and any JFIF segment, so APP1 follows them.
    if (!options.app1.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, options.app1.data(), static_cast<unsigned>(options.app1.size()));
    const size_t stride = static_cast<size_t>(image.width) * image.components;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.pixels.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // jpeg_mem_dest allocates the buffer, but jpeg_destroy_compress does not release it, hence the
    // copy and the separate free.
    stream.assign(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return stream;
}

DecodeResult DecodeWithLibjpeg(const Bytes& stream)
{
    DecodeResult result;
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    InstallErrors(reinterpret_cast<jpeg_common_struct*>(&cinfo), err);
    if (setjmp(err.jump) != 0) {
        result.ok = false;
        result.error = err.message;
        jpeg_destroy_decompress(&cinfo);
        return result;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
    // Must precede jpeg_read_header, which otherwise skips APP1 without keeping it. The 0xFFFF
    // limit exceeds any payload a 16-bit length can describe, so nothing is truncated.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) result.app1.emplace_back(m->data, m->data + m->data_length);
    }
    // Covers only table slots 0 and 1, as they stand once the header has been read. An undefined
    // slot keeps its zeros and quantPresent false.
    for (int t = 0; t < 2; ++t) {
        if (cinfo.quant_tbl_ptrs[t] == nullptr) continue;
        result.quantPresent[t] = true;
        for (int i = 0; i < 64; ++i) result.quant[t][i] = cinfo.quant_tbl_ptrs[t]->quantval[i];
    }
    result.lumaH = cinfo.comp_info[0].h_samp_factor;
    result.lumaV = cinfo.comp_info[0].v_samp_factor;
    jpeg_start_decompress(&cinfo);
    // The output dimensions and component count are settled by jpeg_start_decompress, so the pixel
    // buffer is sized only now.
    result.width = static_cast<int>(cinfo.output_width);
    result.height = static_cast<int>(cinfo.output_height);
    result.components = cinfo.output_components;
    const size_t stride = static_cast<size_t>(result.width) * result.components;
    result.pixels.resize(stride * result.height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = result.pixels.data() + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    // Read after finishing, so warnings met on the way to EOI are counted too.
    result.warnings = cinfo.err->num_warnings;
    jpeg_destroy_decompress(&cinfo);
    result.ok = true;
    return result;
}

// Takes the tables that jpeg_set_defaults installs for a colour image; any index other than 0, 1
// or 2 selects the chrominance AC table.
HuffmanDefinition LibjpegStandardHuffman(int index)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    jpeg_set_defaults(&cinfo);
    JHUFF_TBL* table = index == 0   ? cinfo.dc_huff_tbl_ptrs[0]
                       : index == 1 ? cinfo.ac_huff_tbl_ptrs[0]
                       : index == 2 ? cinfo.dc_huff_tbl_ptrs[1]
                                    : cinfo.ac_huff_tbl_ptrs[1];
    HuffmanDefinition definition;
    int symbols = 0;
    // bits[i] is the number of codes i bits long, and bits[0] is unused. Their sum is the number
    // of valid huffval entries: 12 for a standard DC table, 162 for an AC table.
    for (int i = 1; i <= 16; ++i) {
        definition.counts.push_back(table->bits[i]);
        symbols += table->bits[i];
    }
    definition.symbols.assign(table->huffval, table->huffval + symbols);
    jpeg_destroy_compress(&cinfo);
    return definition;
}

void LibjpegQualityTables(int quality, std::uint16_t luminance[64], std::uint16_t chrominance[64])
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    jpeg_set_defaults(&cinfo);
    // Quality 50 leaves the library's base tables unscaled; 75 halves them, so the first luminance
    // entry goes from 16 to 8. TRUE limits entries to 255.
    jpeg_set_quality(&cinfo, quality, TRUE);
    for (int i = 0; i < 64; ++i) {
        luminance[i] = cinfo.quant_tbl_ptrs[0]->quantval[i];
        chrominance[i] = cinfo.quant_tbl_ptrs[1]->quantval[i];
    }
    jpeg_destroy_compress(&cinfo);
}

}  // namespace j82test
