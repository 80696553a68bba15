/*
 * Turns an int into encrypted text and back, through decimal text, a block cipher and Base64. Both
 * directions read the same static key and IV. These start as the build's hex settings and change
 * only through Configure, so a text must be read back under the pair that was in force when it was
 * made.
 */
#include "state/AESEncryptor.h"

#include <charconv>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/Crypto.h"

#ifndef BP_SCORE_KEY_HEX
#error "BP_SCORE_KEY_HEX must be defined by the build (cache option BP_SCORE_KEY)"
#endif
#ifndef BP_SCORE_IV_HEX
#error "BP_SCORE_IV_HEX must be defined by the build (cache option BP_SCORE_IV)"
#endif

namespace {

constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The build passes the settings as hex, so that any ASCII character survives the trip
// through the compiler's command line.
constexpr AESEncryptor::Block FromHex(std::string_view hex) {
    AESEncryptor::Block out{};
    if (hex.size() != 2 * out.size()) throw std::invalid_argument("setting must be 16 bytes");
    for (std::size_t i = 0; i < out.size(); ++i) {
        int hi = HexDigit(hex[2 * i]);
        int lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) throw std::invalid_argument("setting is not hex");
        // The pair "4b" gives 4 * 16 + 11 = 75.
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return out;
}

AESEncryptor::Block FromText(const std::string& text, const char* what) {
    AESEncryptor::Block out{};
    if (text.size() != out.size())
        throw std::invalid_argument(std::string(what) + " must be 16 bytes");
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(text[i]);
    return out;
}

}  // namespace

// constinit makes FromHex run during compilation, so a setting of the wrong length or with a
// non-hex digit reaches a throw there and stops the build.
constinit AESEncryptor::Block AESEncryptor::aesKey = FromHex(BP_SCORE_KEY_HEX);
constinit AESEncryptor::Block AESEncryptor::aesIV = FromHex(BP_SCORE_IV_HEX);

void AESEncryptor::Configure(std::string key, std::string iv) {
    // Both texts are converted before either is assigned; otherwise a bad IV would leave the new
    // key paired with the old IV.
    Block newKey = FromText(key, "key");
    Block newIv = FromText(iv, "IV");
    aesKey = newKey;
    aesIV = newIv;
}

std::string AESEncryptor::EncryptInt(int value) {
    const std::string plain = std::to_string(value);
    return eng::crypto::Base64Encode(
        eng::crypto::Aes128CbcEncrypt(aesKey, aesIV, eng::crypto::AsBytes(plain)));
}

int AESEncryptor::DecryptInt(const std::string& encryptedValue) {
    // CryptoError is a std::runtime_error: it reaches the caller as it is.
    const eng::crypto::Bytes cipher = eng::crypto::Base64Decode(encryptedValue);
    const eng::crypto::Bytes plain = eng::crypto::Aes128CbcDecrypt(aesKey, aesIV, cipher);
    const char* first = reinterpret_cast<const char*>(plain.data());
    const char* last = first + plain.size();
    int value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    // from_chars stops at the first character that does not fit: "12x" gives 12 with end short of
    // last, so the whole text must be used up. A value outside int's range shows in error.
    if (plain.empty() || error != std::errc{} || end != last) {
        throw std::runtime_error("decrypted score is not a decimal int32");
    }
    return value;
}
