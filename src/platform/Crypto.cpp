#include "platform/Crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <climits>
#include <memory>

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

void CheckKeyAndIv(ByteView key, ByteView iv) {
    if (key.size() != kAes128KeySize) throw CryptoError("AES-128 key must be 16 bytes");
    if (iv.size() != kAesBlockSize) throw CryptoError("AES IV must be 16 bytes");
}

int CheckedLength(std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX) - kAesBlockSize) Fail("input too large");
    return static_cast<int>(size);
}

Bytes RunCipher(ByteView key, ByteView iv, ByteView in, bool encrypt) {
    CheckKeyAndIv(key, iv);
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

// Value of each Base64 character, or -1.
constexpr std::array<int, 256> kDecodeTable = [] {
    std::array<int, 256> table{};
    table.fill(-1);
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}();

int DigitValue(char c) {
    return kDecodeTable[static_cast<unsigned char>(c)];
}

// Returns the number of "=" characters; throws unless the text is canonical Base64.
std::size_t ValidateBase64(std::string_view text) {
    if (text.size() % 4 != 0) Fail("not Base64: length is not a multiple of 4");
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t digits = text.size() - padding;
    for (std::size_t i = 0; i < digits; ++i) {
        if (DigitValue(text[i]) < 0) Fail("not Base64: character outside the alphabet");
    }
    if (padding == 0) return 0;
    // The bits after the last whole byte must be zero, or two texts would decode alike.
    const int lastDigit = DigitValue(text[digits - 1]);
    if ((padding == 2 && (lastDigit & 0x0F) != 0) || (padding == 1 && (lastDigit & 0x03) != 0)) {
        Fail("not Base64: non-zero padding bits");
    }
    return padding;
}

}  // namespace

Bytes Aes128CbcEncrypt(ByteView key, ByteView iv, ByteView plain) {
    return RunCipher(key, iv, plain, true);
}

Bytes Aes128CbcDecrypt(ByteView key, ByteView iv, ByteView cipher) {
    if (cipher.empty() || cipher.size() % kAesBlockSize != 0) {
        CheckKeyAndIv(key, iv);
        throw CryptoError("cipher text is not a whole number of AES blocks");
    }
    return RunCipher(key, iv, cipher, false);
}

std::string Base64Encode(ByteView data) {
    if (data.empty()) return {};
    if (data.size() > static_cast<std::size_t>(INT_MAX) / 4 * 3 - 3) Fail("input too large");
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');  // + the terminating NUL it writes
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                                        static_cast<int>(data.size()));
    if (written < 0) Fail("Base64 encoding failed");
    out.resize(static_cast<std::size_t>(written));
    return out;
}

Bytes Base64Decode(std::string_view text) {
    const std::size_t padding = ValidateBase64(text);
    if (text.empty()) return {};
    if (text.size() > static_cast<std::size_t>(INT_MAX)) Fail("input too large");
    Bytes out(text.size() / 4 * 3);
    const int written =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    if (written < 0 || static_cast<std::size_t>(written) != out.size()) Fail("not Base64");
    out.resize(out.size() - padding);  // the decoder counts padding as zero bytes
    return out;
}

}  // namespace eng::crypto
