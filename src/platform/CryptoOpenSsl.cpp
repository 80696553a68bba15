#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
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

// One context per thread and direction, kept from call to call: the cipher is looked up and
// the key expanded once, and each call only sets its IV (a score is encrypted at every
// change of it).
class KeptContext {
  public:
    EVP_CIPHER_CTX* For(ByteView key, ByteView iv, bool encrypt) {
        Side& side = encrypt ? encrypt_ : decrypt_;
        if (!side.ctx) {
            side.ctx.reset(EVP_CIPHER_CTX_new());
            if (!side.ctx) Fail("cannot create a cipher context");
        }
        const bool sameKey = side.keyed && std::equal(key.begin(), key.end(), side.key.begin());
        const int init = sameKey ? EVP_CipherInit_ex(side.ctx.get(), nullptr, nullptr, nullptr,
                                                     iv.data(), encrypt ? 1 : 0)
                                 : EVP_CipherInit_ex(side.ctx.get(), Cipher(), nullptr, key.data(),
                                                     iv.data(), encrypt ? 1 : 0);
        if (init != 1) {
            side.keyed = false;
            Fail("cannot initialise AES-128-CBC");
        }
        if (!sameKey) {
            std::copy(key.begin(), key.end(), side.key.begin());
            side.keyed = true;
        }
        return side.ctx.get();
    }

  private:
    struct Side {
        CipherCtx ctx;
        std::array<std::uint8_t, kAes128KeySize> key{};
        bool keyed = false;
    };
    static const EVP_CIPHER* Cipher() {
        // Fetched once: the implicit fetch behind EVP_aes_128_cbc() costs as much as the work.
        static const std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(
            EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr), &EVP_CIPHER_free);
        return cipher ? cipher.get() : EVP_aes_128_cbc();
    }
    Side encrypt_, decrypt_;
};

}  // namespace

Bytes RunAes128Cbc(ByteView key, ByteView iv, ByteView in, bool encrypt) {
    const int inLength = CheckedLength(in.size());
    thread_local KeptContext kept;
    EVP_CIPHER_CTX* ctx = kept.For(key, iv, encrypt);
    Bytes out(in.size() + kAesBlockSize);
    int written = 0;
    if (EVP_CipherUpdate(ctx, out.data(), &written, in.data(), inLength) != 1) {
        Fail(encrypt ? "encryption failed" : "decryption failed");
    }
    int last = 0;
    if (EVP_CipherFinal_ex(ctx, out.data() + written, &last) != 1) {
        Fail(encrypt ? "encryption failed" : "bad padding after decryption");
    }
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

}  // namespace eng::crypto
