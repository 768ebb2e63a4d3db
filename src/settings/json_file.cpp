/*
 * Turns the raw bytes of a JSON file into UTF-8 text. read_json_file_text checks the path, reads
 * the whole file in binary in 64 KiB chunks and hands the bytes to json_text_from_bytes. That
 * function looks for a byte order mark at the start and either drops it, decodes UTF-16 through
 * decode_utf16, or returns the bytes unchanged.
 */
#include "settings/json_file.h"

#include <fstream>
#include <system_error>

#include "base/unicode_text.h"

namespace wisp {
namespace {

std::string decode_utf16(std::string_view bytes, bool little_endian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // The loop condition stops before a trailing odd byte. For little endian, the bytes 0x41 0x00
  // give the unit 0x0041.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(little_endian ? static_cast<char16_t>(first | (second << 8))
                                  : static_cast<char16_t>((first << 8) | second));
  }
  std::string text = utf16_to_utf8(units);
  // A dangling odd byte is not text either.
  if (bytes.size() % 2 != 0) text += "\uFFFD";
  return text;
}

}  // namespace

std::string json_text_from_bytes(std::string_view bytes) {
  // EF BB BF is the UTF-8 mark, FF FE the little-endian UTF-16 mark and FE FF the big-endian one.
  // Bytes with no mark are returned as they are.
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return decode_utf16(bytes.substr(2), true);
  if (bytes.starts_with("\xFE\xFF")) return decode_utf16(bytes.substr(2), false);
  return std::string(bytes);
}

Result<std::string> read_json_file_text(const std::filesystem::path& file) {
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  // A status error and a missing file both fail; a missing file reports the standard "no such
  // file" message.
  if (error || !std::filesystem::exists(status)) {
    return fail(error ? error.message()
                      : std::make_error_code(std::errc::no_such_file_or_directory).message());
  }
  if (std::filesystem::is_directory(status)) {
    return fail(std::make_error_code(std::errc::is_a_directory).message());
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("the file could not be opened");
  std::string bytes;
  char buffer[1 << 16];
  // read() fails on the last short chunk, but gcount() still holds the bytes it read, so they are
  // appended before the loop stops.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  // Only bad() counts as a read error; the eof and fail flags set by the last short read are
  // expected.
  if (in.bad()) return fail("the file could not be read");
  return json_text_from_bytes(bytes);
}

}  // namespace wisp
