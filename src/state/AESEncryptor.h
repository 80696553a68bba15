#pragma once
#include <array>
#include <cstdint>
#include <string>

// Turns an integer into a short text that does not show the number, and back: AES-128-CBC
// with PKCS#7 padding over the decimal text, stored as Base64. With a fixed IV, equal
// integers give equal texts; every text is 24 characters ending in "==".
//
// The key and IV are build settings (BP_SCORE_KEY, BP_SCORE_IV); Configure replaces them
// for a setting read at start. They are never logged nor put in an error message.
class AESEncryptor {
  public:
    using Block = std::array<std::uint8_t, 16>;

    static std::string EncryptInt(int value);
    // Throws std::runtime_error when the text is not Base64, does not decode to a whole
    // number of 16-byte blocks, has wrong padding after decryption, or is not a decimal int32.
    static int DecryptInt(const std::string& encryptedValue);
    // Both texts must be exactly 16 bytes; throws std::invalid_argument otherwise (and keeps
    // the settings in force).
    static void Configure(std::string key, std::string iv);

  private:
    static Block aesKey;
    static Block aesIV;
};
