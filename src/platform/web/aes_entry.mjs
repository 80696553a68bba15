// The stored score's AES-128-CBC in the browser, from @noble/ciphers (bundled at build time).
import { cbc } from '@noble/ciphers/aes.js';

globalThis.bpAes = {
  cbc(key, iv, data, encrypt) {
    const cipher = cbc(key, iv);  // PKCS#7 padding
    return encrypt ? cipher.encrypt(data) : cipher.decrypt(data);
  },
};
