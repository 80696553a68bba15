#pragma once
#include "platform/Crypto.h"

namespace eng::crypto {

// The AES-128-CBC (PKCS#7) implementation a build links: OpenSSL on the desktop, a JavaScript
// library in the browser. Called with a checked key and IV; throws CryptoError on failure
// (bad padding after decryption among them).
Bytes RunAes128Cbc(ByteView key, ByteView iv, ByteView in, bool encrypt);

}  // namespace eng::crypto
