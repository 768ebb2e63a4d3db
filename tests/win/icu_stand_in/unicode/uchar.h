// Debian has no mingw build of ICU, and the text helpers the Win32 backends share with
// the rest of the program ask ICU one question only: the White_Space property. The
// property is a fixed list of 25 code points, answered here for the Windows test build.
#pragma once

#include <cstdint>

using UChar32 = std::int32_t;
using UBool = std::int8_t;

inline UBool u_isUWhiteSpace(UChar32 c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2000: case 0x2001: case 0x2002: case 0x2003: case 0x2004: case 0x2005:
    case 0x2006: case 0x2007: case 0x2008: case 0x2009: case 0x200A:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return 1;
    default:
      return 0;
  }
}
