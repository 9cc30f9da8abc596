// Small helpers the table's own units share when they move values between a row and a record
// buffer. Private to the engine: nothing outside datastore/engine includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A table's bookmark: the row's id, its unique id and the store's data id, 4 bytes each.
inline constexpr std::size_t kBookmarkBytes = 12;

// Most values are 2, 4 or 8 bytes: copied in line rather than through a call.
inline void CopyFieldValue(void* to, const std::uint8_t* from, int size) {
    switch (size) {
        case 2:
            std::memcpy(to, from, 2);
            break;
        case 4:
            std::memcpy(to, from, 4);
            break;
        case 8:
            std::memcpy(to, from, 8);
            break;
        default:
            std::memcpy(to, from, static_cast<std::size_t>(size));
            break;
    }
}
