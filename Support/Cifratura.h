// The text cipher of stored secrets (mail password, passwords of the registries, enciphered
// settings). It is PC1 with a 128-bit key; the cipher text is written as letters "a" to "p", two
// per plain byte, so that it can stand in an INI file or a text field. The algorithm and the
// letters must never change: every stored secret depends on them.
//
// Every enciphered value is enciphered twice, first with a fixed 16-character key and then with
// a per-user key. The fixed key is a setting of the installation; until start-up sets it from the
// start store it is the built-in default, which existing files were written with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The fixed key that existing settings and tables were enciphered with.
inline constexpr std::string_view DefaultFixedCipherKey = "zV7#qL2!mR9$tW4&";

// The fixed key in force; thread-safe. Setting an empty text brings back the default.
std::string FixedCipherKey();
void SetFixedCipherKey(std::string_view key);

class TSimpleCrypt {
public:
    // Enciphers the first `length` bytes of `source` (clamped to its size) with at most the first
    // 16 characters of `key`; the result has two letters per byte.
    std::string Encrypt(std::string_view key, std::string_view source, int length);
    // Deciphers the first `length` letters of `cipher` (an odd last letter is ignored); the
    // result stops at the first zero byte, as a wrong key can produce one.
    std::string Decrypt(std::string_view key, std::string_view cipher, int length);

private:
    void Reset(std::string_view key);
    void Code();
    void Assemble();

    std::uint16_t ax_ = 0, bx_ = 0, cx_ = 0, dx_ = 0, si_ = 0, tmp_ = 0;
    std::uint16_t x1a2_ = 0, res_ = 0, i_ = 0, inter_ = 0;
    std::uint16_t x1a0_[8] = {};
    unsigned char key_[16] = {};
};
