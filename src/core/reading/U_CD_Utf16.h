#pragma once
// UTF-16 as found on media (UCS-2 big-endian in Joliet and UDF, little-endian in exFAT and NTFS)
// turned into the UTF-8 the catalogue stores.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zavrin {

// units: number of 16-bit code units at p. Surrogate pairs are combined; a lone surrogate
// becomes U+FFFD so that a damaged name still yields valid UTF-8.
std::string Utf16_To_Utf8(const uint8_t* p, size_t units, bool big_endian);

// Appends one code point as UTF-8.
void Append_Utf8(std::string& out, uint32_t cp);

} // namespace zavrin
