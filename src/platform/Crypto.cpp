/*
 * Checks the input of AES-128-CBC and converts between bytes and Base64 text. The two AES
 * functions validate lengths, then leave the work to RunAes128Cbc, whose last argument picks the
 * direction. Base64 goes by groups of three bytes and four digits; decoding validates the whole
 * text first, so its loop needs no error path.
 */
#include "platform/Crypto.h"

#include <array>

#include "platform/AesCipher.h"

namespace eng::crypto {

namespace {

// Must come before RunAes128Cbc, which copies the key into a 16-byte array without checking its
// length.
void CheckKeyAndIv(ByteView key, ByteView iv) {
    if (key.size() != kAes128KeySize) throw CryptoError("AES-128 key must be 16 bytes");
    if (iv.size() != kAesBlockSize) throw CryptoError("AES IV must be 16 bytes");
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each Base64 character, or -1.
constexpr std::array<int, 256> kDecodeTable = [] {
    std::array<int, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}();

int DigitValue(char c) {
    // Where char is signed, a byte above 127 would index before the table without the cast.
    return kDecodeTable[static_cast<unsigned char>(c)];
}

// Returns the number of "=" characters; throws unless the text is canonical Base64.
std::size_t ValidateBase64(std::string_view text) {
    if (text.size() % 4 != 0) throw CryptoError("not Base64: length is not a multiple of 4");
    std::size_t padding = 0;
    // A non-empty text has at least 4 characters here, so looking two back stays in range. An "="
    // further forward counts as a digit and is refused below.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t digits = text.size() - padding;
    for (std::size_t i = 0; i < digits; ++i) {
        if (DigitValue(text[i]) < 0)
            throw CryptoError("not Base64: character outside the alphabet");
    }
    if (padding == 0) return 0;
    // The bits after the last whole byte must be zero, or two texts would decode alike.
    const int lastDigit = DigitValue(text[digits - 1]);
    // Two digits carry 12 bits for one byte, leaving 4 spare; three carry 18 for two bytes,
    // leaving 2. "QQ==" passes, Q being 16; "QR==" fails, R being 17.
    if ((padding == 2 && (lastDigit & 0x0F) != 0) || (padding == 1 && (lastDigit & 0x03) != 0)) {
        throw CryptoError("not Base64: non-zero padding bits");
    }
    return padding;
}

}  // namespace

Bytes Aes128CbcEncrypt(ByteView key, ByteView iv, ByteView plain) {
    CheckKeyAndIv(key, iv);
    return RunAes128Cbc(key, iv, plain, true);
}

Bytes Aes128CbcDecrypt(ByteView key, ByteView iv, ByteView cipher) {
    CheckKeyAndIv(key, iv);
    // Padding turns even an empty plain text into one full block, so no encryption gives an empty
    // cipher text.
    if (cipher.empty() || cipher.size() % kAesBlockSize != 0) {
        throw CryptoError("cipher text is not a whole number of AES blocks");
    }
    return RunAes128Cbc(key, iv, cipher, false);
}

std::string Base64Encode(ByteView data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::size_t left = data.size() - i;
        // The byte 0x41 alone makes the group 0x410000: digits 16 and 16, then two "=", so "QQ==".
        std::uint32_t group = std::uint32_t{data[i]} << 16;
        if (left > 1) group |= std::uint32_t{data[i + 1]} << 8;
        if (left > 2) group |= data[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out += left > 2 ? kAlphabet[group & 63] : '=';
    }
    return out;
}

Bytes Base64Decode(std::string_view text) {
    const std::size_t padding = ValidateBase64(text);
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            group = group << 6 | static_cast<std::uint32_t>(c == '=' ? 0 : DigitValue(c));
        }
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        out.push_back(static_cast<std::uint8_t>(group >> 8));
        out.push_back(static_cast<std::uint8_t>(group));
    }
    // "=" counted as zero bits above, so "QQ==" gave 0x41, 0, 0; the two surplus bytes go here.
    out.resize(out.size() - padding);
    return out;
}

}  // namespace eng::crypto
