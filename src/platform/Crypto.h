#pragma once
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace eng::crypto {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Every failure of this layer: a wrong key or IV length, input that is not Base64, a cipher
// text that does not decrypt (length, padding), or an error inside the library. Messages
// never carry key material or data.
class CryptoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kAes128KeySize = 16;
inline constexpr std::size_t kAesBlockSize = 16;

// AES-128 in CBC mode with PKCS#7 padding. key and iv must be 16 bytes each; throws
// CryptoError otherwise. Encryption always adds padding (1 to 16 bytes).
Bytes Aes128CbcEncrypt(ByteView key, ByteView iv, ByteView plain);
// Throws CryptoError when the cipher text is empty, not a whole number of blocks, or its
// padding is wrong after decryption (as with a text made with another key).
Bytes Aes128CbcDecrypt(ByteView key, ByteView iv, ByteView cipher);

// Standard Base64 (RFC 4648, section 4) with "=" padding, no line breaks.
std::string Base64Encode(ByteView data);
// Strict: the length must be a multiple of 4, only the standard alphabet, "=" only as the
// last one or two characters, and unused bits of the last group zero. Throws CryptoError
// otherwise. The empty text decodes to no bytes.
Bytes Base64Decode(std::string_view text);

inline ByteView AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace eng::crypto
