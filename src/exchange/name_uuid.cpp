/*
 * Hashes the 16 bytes of a namespace and then the bytes of the name with SHA-1, and writes the
 * first 16 of the 20 digest bytes as UUID text, once the version and variant bits are set over
 * them. Nothing is kept between calls, so equal input gives equal text. The name is hashed byte
 * for byte: another letter case or encoding of it gives another UUID.
 */
#include "exchange/name_uuid.h"

#include <vector>

namespace vellobox {

namespace {

std::uint32_t RotateLeft(std::uint32_t value, int bits) {
  // bits must be 1 to 31, since at 0 the right shift would be by 32, which is undefined; the calls
  // here pass 1, 5 and 30.
  return (value << bits) | (value >> (32 - bits));
}

// SHA-1 as FIPS 180-4 gives it.
std::array<std::uint8_t, 20> Sha1(std::string_view message) {
  std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::vector<std::uint8_t> bytes(message.begin(), message.end());
  // Taken before the padding, which must not count in the length.
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  // The padding leaves room for the eight length bytes at the end of a block: 55 bytes of message
  // make one block, 56 make two.
  bytes.push_back(0x80);
  while (bytes.size() % 64 != 56) bytes.push_back(0);
  for (int shift = 56; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
  for (std::size_t block = 0; block < bytes.size(); block += 64) {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
      const std::size_t at = block + static_cast<std::size_t>(t) * 4;
      w[t] = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
             (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
    }
    for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
      std::uint32_t f = 0;
      std::uint32_t k = 0;
      if (t < 20) {
        f = (b & c) | (~b & d), k = 0x5A827999;
      } else if (t < 40) {
        f = b ^ c ^ d, k = 0x6ED9EBA1;
      } else if (t < 60) {
        f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d, k = 0xCA62C1D6;
      }
      const std::uint32_t next = RotateLeft(a, 5) + f + e + k + w[t];
      // The order matters: each variable is handed on before it is overwritten.
      e = d, d = c, c = RotateLeft(b, 30), b = a, a = next;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
  }
  std::array<std::uint8_t, 20> digest{};
  // High byte first: digest[5] is h[1] >> 16.
  for (std::size_t i = 0; i < 20; ++i)
    digest[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

}  // namespace

std::string NameBasedUuid(const UuidBytes& space, std::string_view name) {
  std::string message(space.begin(), space.end());
  message.append(name);
  const std::array<std::uint8_t, 20> digest = Sha1(message);
  UuidBytes uuid{};
  for (std::size_t i = 0; i < uuid.size(); ++i) uuid[i] = digest[i];
  // The low four bits stay: 0xAB becomes 0x5B, so the third group of digits begins with 5.
  uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x50);  // version 5
  uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);  // the RFC's variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[uuid[i] >> 4];
    text += kHex[uuid[i] & 0x0F];
  }
  return text;
}

}  // namespace vellobox
