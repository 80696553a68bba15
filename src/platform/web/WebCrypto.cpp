#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/AesCipher.h"

// AES through the audited JavaScript implementation bundled into the page (globalThis.bpAes,
// set up by aes_entry.mjs). Bytes cross as copies of wasm memory; the result comes back into
// a buffer malloc'd here. Answers the result's length, or -1 (bad padding, any failure).
// clang-format off
EM_JS(int, bp_aes_128_cbc, (const std::uint8_t* key, const std::uint8_t* iv, const std::uint8_t* data,
                            int length, int encrypt, std::uint8_t** out), {
    try {
        const copy = (p, n) => HEAPU8.slice(p, p + n);
        const result = globalThis.bpAes.cbc(copy(key, 16), copy(iv, 16), copy(data, length), !!encrypt);
        const buffer = _malloc(Math.max(result.length, 1));
        HEAPU8.set(result, buffer);
        HEAPU32[out >> 2] = buffer;
        return result.length;
    } catch (e) {
        return -1;
    }
});
// clang-format on

namespace eng::crypto {

Bytes RunAes128Cbc(ByteView key, ByteView iv, ByteView in, bool encrypt) {
    std::uint8_t* raw = nullptr;
    const int length = bp_aes_128_cbc(key.data(), iv.data(), in.data(), static_cast<int>(in.size()),
                                      encrypt ? 1 : 0, &raw);
    std::unique_ptr<std::uint8_t, decltype(&std::free)> result(raw, &std::free);
    if (length < 0)
        throw CryptoError(encrypt ? "encryption failed" : "bad padding after decryption");
    return Bytes(result.get(), result.get() + length);
}

}  // namespace eng::crypto
