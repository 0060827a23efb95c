#pragma once

// libcrypto (OpenSSL), loaded at its first use rather than with the process: most launches never
// digest or encrypt anything, and loading it at start cost about 0.9 ms of CPU (its 3,400 symbol
// look-ups and relocated data). The functions are OpenSSL's own, called through this table; the
// types and constants come from OpenSSL's headers as usual.
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace talvor::crypto {

struct Functions {
    decltype(&::EVP_Digest) EVP_Digest;
    decltype(&::EVP_md5) EVP_md5;
    decltype(&::EVP_sha256) EVP_sha256;
    decltype(&::EVP_aes_256_ecb) EVP_aes_256_ecb;
    decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new;
    decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free;
    decltype(&::EVP_CIPHER_CTX_set_padding) EVP_CIPHER_CTX_set_padding;
    decltype(&::EVP_CipherInit_ex) EVP_CipherInit_ex;
    decltype(&::EVP_CipherUpdate) EVP_CipherUpdate;
    decltype(&::EVP_CipherFinal_ex) EVP_CipherFinal_ex;
    decltype(&::EVP_EncodeBlock) EVP_EncodeBlock;
    decltype(&::EVP_DecodeBlock) EVP_DecodeBlock;
    decltype(&::RAND_bytes) RAND_bytes;
};

// The library's functions, every one set; loaded and initialised by the first call (any thread,
// once). The library is never unloaded and does not free its state at exit: exit() may come while
// another thread still uses it. A process without libcrypto ends here with a logged reason, as it
// failed to start when the library was linked.
const Functions& functions();

}  // namespace talvor::crypto
