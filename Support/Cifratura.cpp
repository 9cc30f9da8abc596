/*
 * Holds the fixed key behind a mutex and runs a stream cipher whose keystream depends on the text
 * already processed. Encrypt and Decrypt both start with Reset, then call Assemble for each byte,
 * which runs Code eight times and folds the results into inter_. Between bytes key_, si_ and x1a2_
 * carry the state on, so a text must be processed in order from its first byte, and one object
 * cannot serve two threads at once.
 */
#include "Support/Cifratura.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex keyMutex;
std::string fixedKey(DefaultFixedCipherKey);

}  // namespace

std::string FixedCipherKey() {
    std::lock_guard lock(keyMutex);
    return fixedKey;
}

void SetFixedCipherKey(std::string_view key) {
    std::lock_guard lock(keyMutex);
    fixedKey = key.empty() ? std::string(DefaultFixedCipherKey) : std::string(key);
}

void TSimpleCrypt::Reset(std::string_view key) {
    std::fill(std::begin(key_), std::end(key_), 0);
    // A shorter key keeps the zeros filled in above; bytes after the 16th have no effect.
    std::copy_n(key.begin(), std::min<std::size_t>(key.size(), 16), key_);
    std::fill(std::begin(x1a0_), std::end(x1a0_), 0);
    ax_ = bx_ = cx_ = dx_ = tmp_ = res_ = inter_ = 0;
    si_ = 0;
    x1a2_ = 0;
    i_ = 0;
}

// One step of the keystream generator; all arithmetic wraps at 16 bits.
void TSimpleCrypt::Code() {
    dx_ = static_cast<std::uint16_t>(x1a2_ + i_);
    ax_ = x1a0_[i_];
    cx_ = 0x015A;
    bx_ = 0x4E35;

    tmp_ = ax_;
    ax_ = si_;
    si_ = tmp_;

    tmp_ = ax_;
    ax_ = dx_;
    dx_ = tmp_;

    if (ax_ != 0) ax_ = static_cast<std::uint16_t>(ax_ * bx_);

    tmp_ = ax_;
    ax_ = cx_;
    cx_ = tmp_;

    if (ax_ != 0) {
        ax_ = static_cast<std::uint16_t>(ax_ * si_);
        cx_ = static_cast<std::uint16_t>(ax_ + cx_);
    }

    tmp_ = ax_;
    ax_ = si_;
    si_ = tmp_;
    // The slot ends as its old value * 0x4E35 + 1. After Reset, with 1 in slot 0, the slot becomes
    // 0x4E36, x1a2_ becomes 0x015A and res_ is 0x4F6C.
    ax_ = static_cast<std::uint16_t>(ax_ * bx_);
    dx_ = static_cast<std::uint16_t>(cx_ + dx_);
    ax_ = static_cast<std::uint16_t>(ax_ + 1);

    x1a2_ = dx_;
    x1a0_[i_] = ax_;
    res_ = ax_ ^ dx_;
    i_ = static_cast<std::uint16_t>(i_ + 1);
}

// The keystream word of the next character, from the current (plain-text dependent) key.
void TSimpleCrypt::Assemble() {
    x1a0_[0] = static_cast<std::uint16_t>(key_[0] * 256 + key_[1]);
    Code();
    inter_ = res_;
    for (int k = 1; k < 8; ++k) {
        // Code has already replaced slot k - 1, so the stepped value is mixed in here, not the raw
        // key word.
        x1a0_[k] = x1a0_[k - 1] ^ static_cast<std::uint16_t>(key_[2 * k] * 256 + key_[2 * k + 1]);
        Code();
        inter_ ^= res_;
    }
    // Code has moved i_ to 8, one past the last slot; the next byte must start at slot 0.
    i_ = 0;
}

std::string TSimpleCrypt::Encrypt(std::string_view key, std::string_view source, int length) {
    Reset(key);
    std::size_t n = length <= 0 ? 0 : std::min<std::size_t>(source.size(), length);
    std::string out;
    out.reserve(n * 2);
    for (std::size_t k = 0; k < n; ++k) {
        auto c = static_cast<unsigned char>(source[k]);
        Assemble();
        auto cfc = static_cast<unsigned char>(inter_ >> 8);
        auto cfd = static_cast<unsigned char>(inter_ & 0xFF);
        // The key absorbs the plain byte, so this must come before c is enciphered in place.
        // Decrypt does it after recovering the byte, which keeps both sides on the same keystream.
        for (unsigned char& b : key_) b ^= c;
        c = c ^ (cfc ^ cfd);
        // High half first: 0x4F is written as "ep".
        out += static_cast<char>('a' + (c >> 4));
        out += static_cast<char>('a' + (c & 0x0F));
    }
    return out;
}

std::string TSimpleCrypt::Decrypt(std::string_view key, std::string_view cipher, int length) {
    Reset(key);
    std::size_t n = length <= 0 ? 0 : std::min<std::size_t>(cipher.size(), length);
    std::string out;
    out.reserve(n / 2);
    for (std::size_t k = 0; k + 1 < n; k += 2) {
        // Letters outside "a".."p" are never written; they decode with 8-bit wrap-around.
        auto hi = static_cast<unsigned char>(static_cast<unsigned char>(cipher[k]) - 'a');
        auto lo = static_cast<unsigned char>(static_cast<unsigned char>(cipher[k + 1]) - 'a');
        auto c = static_cast<unsigned char>((hi << 4) + lo);
        Assemble();
        auto cfc = static_cast<unsigned char>(inter_ >> 8);
        auto cfd = static_cast<unsigned char>(inter_ & 0xFF);
        c = c ^ (cfc ^ cfd);
        for (unsigned char& b : key_) b ^= c;
        if (c == 0) break;
        out += static_cast<char>(c);
    }
    return out;
}
