// JPEG through libjpeg-turbo's classic API. libjpeg reports errors by longjmp, so each call runs in a function
// whose own frame holds only plain C structs; everything C++ lives in the job it is handed.

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <vector>

#include "imaging/codec_parts.h"

namespace velmora::codec_parts {
namespace {

struct JpegErrorManager {
  jpeg_error_mgr library{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX]{};
};

[[noreturn]] void on_error_exit(j_common_ptr info) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->message);
  std::longjmp(manager->jump, 1);
}

// libjpeg finishes a truncated or corrupt file "with warnings", filling the missing rows with grey. A warning
// is a damaged file here, so it ends the call like an error; trace messages are dropped.
void on_message(j_common_ptr info, int level) {
  if (level < 0) on_error_exit(info);
}

constexpr std::string_view kExifHeader{"Exif\0\0", 6};

struct JpegDecodeJob {
  std::string_view bytes;
  const DecodeLimits* limits = nullptr;
  DecodedWithExif result{};
  std::string error{};
};

// CMYK and YCCK come out as CMYK. Files carrying Adobe's marker (practically all of them) store the inks
// inverted; without it they are stored as printed.
void cmyk_row_to_rgba(std::uint8_t* row, std::uint32_t width, bool inverted) {
  for (std::uint32_t x = 0; x < width; ++x) {
    std::uint8_t* pixel = row + static_cast<std::size_t>(x) * 4;
    const unsigned k = inverted ? pixel[3] : 255u - pixel[3];
    for (int channel = 0; channel < 3; ++channel) {
      const unsigned ink = inverted ? pixel[channel] : 255u - pixel[channel];
      pixel[channel] = static_cast<std::uint8_t>((ink * k + 127) / 255);
    }
    pixel[3] = 255;
  }
}

bool run_decode(JpegDecodeJob& job) {
  jpeg_decompress_struct info{};
  JpegErrorManager errors{};
  info.err = jpeg_std_error(&errors.library);
  errors.library.error_exit = on_error_exit;
  errors.library.emit_message = on_message;
  if (setjmp(errors.jump)) {
    job.error = errors.message;
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(job.bytes.data()),
               static_cast<unsigned long>(job.bytes.size()));
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);

  if (auto budget = check_pixel_budget(info.image_width, info.image_height, *job.limits); !budget) {
    job.error = budget.error().message;
    jpeg_destroy_decompress(&info);
    return false;
  }
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  Image& image = job.result.image;
  image.colour = info.jpeg_color_space == JCS_GRAYSCALE ? ColourType::Grey : ColourType::Rgb;
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
    const std::string_view data(reinterpret_cast<const char*>(marker->data), marker->data_length);
    if (marker->marker == JPEG_APP0 + 1 && data.starts_with(kExifHeader) && job.result.exif.empty()) {
      job.result.exif.assign(data.substr(kExifHeader.size()));
    }
  }

  jpeg_start_decompress(&info);
  image.width = info.output_width;
  image.height = info.output_height;
  image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image.rgba.data() + image.offset(0, info.output_scanline);
    jpeg_read_scanlines(&info, &row, 1);
    if (cmyk) cmyk_row_to_rgba(row, image.width, info.saw_Adobe_marker);
  }
  // Reads on to the end marker, so a file cut after its last row still counts as truncated.
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

struct JpegEncodeJob {
  const Image* image = nullptr;
  int quality = 0;
  unsigned char* output = nullptr;
  unsigned long output_size = 0;
  std::string error{};
};

bool run_encode(JpegEncodeJob& job) {
  jpeg_compress_struct info{};
  JpegErrorManager errors{};
  info.err = jpeg_std_error(&errors.library);
  errors.library.error_exit = on_error_exit;
  errors.library.emit_message = on_message;
  if (setjmp(errors.jump)) {
    job.error = errors.message;
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &job.output, &job.output_size);
  const Image& image = *job.image;
  info.image_width = image.width;
  info.image_height = image.height;
  info.input_components = 4;
  info.in_color_space = JCS_EXT_RGBX;  // the fourth byte, alpha, is skipped
  // JFIF, YCbCr, the standard Huffman tables.
  jpeg_set_defaults(&info);
  // 5000 / q below 50, else 200 - 2q, each entry (entry × scale + 50) / 100 kept within 1 to 255.
  jpeg_set_quality(&info, job.quality, TRUE);
  for (int component = 0; component < 3; ++component) {
    info.comp_info[component].h_samp_factor = 1;
    info.comp_info[component].v_samp_factor = 1;
  }
  info.optimize_coding = FALSE;
  info.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.rgba.data() + image.offset(0, info.next_scanline));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

CodecResult<DecodedWithExif> decode_jpeg(std::string_view bytes, const DecodeLimits& limits) {
  JpegDecodeJob job;
  job.bytes = bytes;
  job.limits = &limits;
  if (!run_decode(job)) return codec_failure(std::move(job.error));
  return std::move(job.result);
}

}  // namespace velmora::codec_parts

namespace velmora {

CodecResult<std::string> encode_jpeg(const Image& image, std::uint8_t quality) {
  if (image.width == 0 || image.height == 0) return codec_failure("cannot encode an empty picture as JPEG");
  if (image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION) {
    return codec_failure("the picture is too large for JPEG (at most 65500 pixels a side)");
  }
  codec_parts::JpegEncodeJob job;
  job.image = &image;
  job.quality = std::clamp<int>(quality, 1, 100);
  const bool written = codec_parts::run_encode(job);
  std::string bytes;
  if (written) bytes.assign(reinterpret_cast<const char*>(job.output), job.output_size);
  std::free(job.output);
  if (!written) return codec_failure(std::move(job.error));
  return bytes;
}

}  // namespace velmora
