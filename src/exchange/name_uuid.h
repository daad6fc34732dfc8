// Name-based UUIDs (version 5, SHA-1): the same name in the same namespace gives the same UUID
// wherever and whenever it is made, so that a card exported twice carries the same UID and a
// program that keeps contacts in step updates it instead of adding it again.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellobox {

using UuidBytes = std::array<std::uint8_t, 16>;

// The namespace of the program's cards.
constexpr UuidBytes kCardNamespace = {0xab, 0x02, 0x9f, 0x32, 0x84, 0xe7, 0x4f, 0x0a,
                                      0xaf, 0x8e, 0x26, 0xb3, 0x63, 0x33, 0x36, 0xb8};

// The UUID of a name in a namespace, in its usual form: 8-4-4-4-12 small hexadecimal digits.
std::string NameBasedUuid(const UuidBytes& space, std::string_view name);

}  // namespace vellobox
