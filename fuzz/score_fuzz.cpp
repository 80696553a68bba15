// The stored score's decryption: any text either fails with an exception or gives an int,
// and a number's stored form always decrypts back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "state/AESEncryptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)AESEncryptor::DecryptInt(text);
    } catch (const std::exception&) {
        // Refused: what the round set-up keeps aside.
    }
    if (size >= sizeof(int)) {
        int value = 0;
        std::memcpy(&value, data, sizeof value);
        if (AESEncryptor::DecryptInt(AESEncryptor::EncryptInt(value)) != value) std::abort();
    }
    return 0;
}
