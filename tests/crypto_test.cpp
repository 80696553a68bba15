// The cryptography layer: Base64 against the RFC 4648 vectors, strict decoding, and AES-128-CBC
// against the SP 800-38A vector.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Crypto.h"

namespace {

using eng::crypto::Bytes;

Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string ToText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

struct Base64Case {
    const char* plain;
    const char* encoded;
};

TEST(Crypto, Base64MatchesTheRfcVectorsBothWays) {
    const Base64Case cases[] = {{"", ""},
                                {"f", "Zg=="},
                                {"fo", "Zm8="},
                                {"foo", "Zm9v"},
                                {"foob", "Zm9vYg=="},
                                {"fooba", "Zm9vYmE="},
                                {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        EXPECT_EQ(eng::crypto::Base64Encode(eng::crypto::AsBytes(c.plain)), c.encoded) << c.plain;
        EXPECT_EQ(ToText(eng::crypto::Base64Decode(c.encoded)), c.plain) << c.encoded;
    }
}

TEST(Crypto, Base64KeepsEveryByteValue) {
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(eng::crypto::Base64Decode(eng::crypto::Base64Encode(all)), all);
}

TEST(Crypto, Base64DecodeRejectsAnythingElse) {
    const char* bad[] = {
        "0",         // not a whole group
        "Zg=",       // short group
        "Zg=a",      // padding inside
        "Z===",      // too much padding
        "====",      // padding only
        "Zh==",      // unused bits set
        "Zm9=",      // unused bits set
        "Zm9v\n",    // line break
        " Zm9v",     // space
        "Zm9-",      // URL-safe alphabet
        "Zm9v Zm9v"  // space between groups
    };
    for (const char* text : bad) {
        EXPECT_THROW(eng::crypto::Base64Decode(text), eng::crypto::CryptoError) << text;
    }
}

TEST(Crypto, AesCbcMatchesTheStandardVector) {
    // SP 800-38A, F.2.1 (CBC-AES128.Encrypt), first block; the padding block follows it.
    const Bytes key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const Bytes iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = FromHex("6bc1bee22e409f96e93d7e117393172a");
    const Bytes cipher = eng::crypto::Aes128CbcEncrypt(key, iv, plain);
    ASSERT_EQ(cipher.size(), 32u);
    EXPECT_EQ(Bytes(cipher.begin(), cipher.begin() + 16),
              FromHex("7649abac8119b246cee98e9b12e9197d"));
    EXPECT_EQ(eng::crypto::Aes128CbcDecrypt(key, iv, cipher), plain);
}

TEST(Crypto, AesPadsEveryLengthToWholeBlocks) {
    const Bytes key(16, 7), iv(16, 9);
    for (size_t n = 0; n <= 33; ++n) {
        const Bytes plain(n, static_cast<std::uint8_t>(n));
        const Bytes cipher = eng::crypto::Aes128CbcEncrypt(key, iv, plain);
        EXPECT_EQ(cipher.size(), (n / 16 + 1) * 16) << n;
        EXPECT_EQ(eng::crypto::Aes128CbcDecrypt(key, iv, cipher), plain) << n;
    }
}

TEST(Crypto, AesRejectsBadKeysAndCipherTexts) {
    const Bytes key(16, 1), iv(16, 2);
    const Bytes cipher = eng::crypto::Aes128CbcEncrypt(key, iv, eng::crypto::AsBytes("12345"));
    EXPECT_THROW(eng::crypto::Aes128CbcEncrypt(Bytes(15, 1), iv, cipher), eng::crypto::CryptoError);
    EXPECT_THROW(eng::crypto::Aes128CbcEncrypt(key, Bytes(17, 2), cipher),
                 eng::crypto::CryptoError);
    EXPECT_THROW(eng::crypto::Aes128CbcDecrypt(key, iv, Bytes{}), eng::crypto::CryptoError);
    EXPECT_THROW(eng::crypto::Aes128CbcDecrypt(key, iv, Bytes(cipher.begin(), cipher.end() - 1)),
                 eng::crypto::CryptoError);
    // Another key leaves this text's padding wrong.
    EXPECT_THROW(eng::crypto::Aes128CbcDecrypt(Bytes(16, 3), iv, cipher), eng::crypto::CryptoError);
}

// The kept cipher context carries nothing from one call to the next: keys and IVs alternate,
// a failed decryption in between, and every answer is what a fresh context gives (the
// standard vector's first block under its key and IV, whatever came before).
TEST(Crypto, AesCallsLeaveNothingBehindForTheNext) {
    const Bytes key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const Bytes iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = FromHex("6bc1bee22e409f96e93d7e117393172a");
    const Bytes first = FromHex("7649abac8119b246cee98e9b12e9197d");
    const Bytes otherKey(16, 5), otherIv(16, 6);
    for (int round = 0; round < 3; ++round) {
        const Bytes cipher = eng::crypto::Aes128CbcEncrypt(key, iv, plain);
        EXPECT_EQ(Bytes(cipher.begin(), cipher.begin() + 16), first) << round;
        const Bytes other = eng::crypto::Aes128CbcEncrypt(otherKey, otherIv, plain);
        EXPECT_NE(other, cipher);
        EXPECT_THROW(eng::crypto::Aes128CbcDecrypt(otherKey, iv, cipher), eng::crypto::CryptoError);
        EXPECT_EQ(eng::crypto::Aes128CbcDecrypt(key, iv, cipher), plain) << round;
        EXPECT_EQ(eng::crypto::Aes128CbcDecrypt(otherKey, otherIv, other), plain) << round;
        EXPECT_EQ(eng::crypto::Aes128CbcEncrypt(key, otherIv, plain),
                  eng::crypto::Aes128CbcEncrypt(key, otherIv, plain));
    }
}

}  // namespace
