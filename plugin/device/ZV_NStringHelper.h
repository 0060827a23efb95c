// Text transforms: MD5 hex digest, and AES-256-ECB (PKCS #7) to and from Base64 under a key
// derived from a key text. The cipher format is the one publisher tooling produces for
// configuration values; it hides a value, it does not protect it.
#pragma once

#include <string_view>

#include "platform/foundation/Value.h"

class ZV_NStringHelper {
  public:
    ZV_NStringHelper() = delete;

    // 32 lower-case hex digits of the MD5 of the text's bytes up to the first NUL.
    static std::string ZV_MD5(std::string_view text);
    // Base64 of AES-256-ECB(PKCS #7) under the ASCII of ZV_MD5(key); nullopt for an absent
    // text or key or a cipher failure.
    static talvor::Text ZV_Encrypt_sKey(const talvor::Text& text, const talvor::Text& key);
    // Inverse of ZV_Encrypt_sKey; characters outside the Base64 alphabet are skipped. nullopt
    // for an absent text or key, a cipher failure (bad padding, partial block) or non-UTF-8.
    static talvor::Text ZV_Decrypt_sKey(const talvor::Text& text, const talvor::Text& key);
    // The same under the bundle identifier as key text.
    static talvor::Text ZV_Encrypt(const talvor::Text& text);
    static talvor::Text ZV_Decrypt(const talvor::Text& text);
};
