#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <memory>

#include "platform/AesCipher.h"

namespace eng::crypto {

namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// The library keeps a per-thread error queue; empty it so a later caller never sees ours.
[[noreturn]] void Fail(const char* what) {
    ERR_clear_error();
    throw CryptoError(what);
}

int CheckedLength(std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX) - kAesBlockSize) Fail("input too large");
    return static_cast<int>(size);
}

}  // namespace

Bytes RunAes128Cbc(ByteView key, ByteView iv, ByteView in, bool encrypt) {
    const int inLength = CheckedLength(in.size());
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) Fail("cannot create a cipher context");
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data(),
                          encrypt ? 1 : 0) != 1) {
        Fail("cannot initialise AES-128-CBC");
    }
    Bytes out(in.size() + kAesBlockSize);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, in.data(), inLength) != 1) {
        Fail(encrypt ? "encryption failed" : "decryption failed");
    }
    int last = 0;
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1) {
        Fail(encrypt ? "encryption failed" : "bad padding after decryption");
    }
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

}  // namespace eng::crypto
