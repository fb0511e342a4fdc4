/*
 * Decodes JPEG bytes into a QImage and encodes a QImage to JPEG with libjpeg, working in memory
 * both ways. The library reports an error by calling error_exit, which here longjmps back to the
 * setjmp in decodeRaw or encodeRaw. Those functions then return false with the library's message,
 * and decodeJpeg and encodeJpeg throw it as an EQnError. Pixels pass between the two layers as RGB
 * rows, three bytes a pixel.
 */
#include "foundation/jpeg_io.h"
#include "platform/core/error.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>

namespace {

// base must stay the first member: the library hands back only the jpeg_error_mgr pointer, and
// onError casts it to the whole struct.
struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Formats the library's message into the struct and never returns, since the library cannot go on
// after an error.
void onError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr) {}  // warnings are not the user's business

// The library's errors jump back to the setjmp of err with their message;
// its warnings are dropped.
jpeg_error_mgr* errorsTo(ErrorManager& err)
{
    jpeg_error_mgr* base = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    err.base.output_message = onMessage;
    return base;
}

// After such a jump: the message goes out, the library's object and the
// buffer made so far are freed.
bool failed(j_common_ptr cinfo, const ErrorManager& err, char* message, unsigned char** buffer)
{
    // message needs JMSG_LENGTH_MAX bytes, the size of the buffer it is copied from.
    std::strcpy(message, err.message);
    jpeg_destroy(cinfo);
    // The buffer is still null when the error came before it was made, and free of null does
    // nothing.
    std::free(*buffer);
    *buffer = nullptr;
    return false;
}

// Plain C-style work between setjmp and longjmp: no object with a destructor
// lives there. Pixels come back in a malloc'ed RGB buffer.
bool decodeRaw(const unsigned char* data, unsigned long size, unsigned char** pixels, int* width,
               int* height, char* message)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = errorsTo(err);
    *pixels = nullptr;
    // setjmp gives nonzero when onError jumps back; *pixels was set null before it, so failed
    // frees only what was made.
    if (setjmp(err.jump))
        return failed(reinterpret_cast<j_common_ptr>(&cinfo), err, message, pixels);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // Rows are packed: a width of 5 gives 15 bytes a row.
    const size_t stride = size_t(cinfo.output_width) * 3;
    *pixels = static_cast<unsigned char*>(std::malloc(stride * cinfo.output_height + 1));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = *pixels + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    *width = int(cinfo.output_width);
    *height = int(cinfo.output_height);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool encodeRaw(const unsigned char* rgb, int width, int height, int stride, int quality,
               unsigned char** out, unsigned long* outSize, char* message)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = errorsTo(err);
    *out = nullptr;
    *outSize = 0;
    // jpeg_mem_dest makes and grows the output buffer; on an error failed frees whatever it holds.
    if (setjmp(err.jump))
        return failed(reinterpret_cast<j_common_ptr>(&cinfo), err, message, out);
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(rgb + size_t(stride) * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

QImage decodeJpeg(const QByteArray& bytes)
{
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    char message[JMSG_LENGTH_MAX] = {0};
    if (!decodeRaw(reinterpret_cast<const unsigned char*>(bytes.constData()),
                   static_cast<unsigned long>(bytes.size()), &pixels, &width, &height, message))
        throw EQnError(QString::fromLocal8Bit(message));
    QImage image(width, height, QImage::Format_RGB888);
    // QImage rows are padded to a multiple of four bytes, so rows are copied one by one: a 5-pixel
    // row is 15 bytes in pixels but 16 in the image.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels + size_t(width) * 3 * size_t(y), size_t(width) * 3);
    std::free(pixels);
    return image.convertToFormat(QImage::Format_RGB32);
}

QByteArray encodeJpeg(const QImage& source, int quality)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {0};
    // bytesPerLine is passed as the stride because the converted image's rows carry that padding;
    // quality is clamped to 0..100.
    if (!encodeRaw(image.constBits(), image.width(), image.height(), int(image.bytesPerLine()),
                   qBound(0, quality, 100), &out, &size, message))
        throw EQnError(QString::fromLocal8Bit(message));
    // The bytes are copied out so that the library's buffer can be freed.
    QByteArray result(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return result;
}
