/*
 * Encrypts and decrypts text with AES-256 in ECB mode with block padding. The key bytes are the
 * lowercase MD5 hex digest of a key text. Ciphertext travels as standard Base64: encryption runs
 * text, then cipher, then Base64; decryption runs Base64, then cipher, then a UTF-8 check. The
 * plain ZV_Encrypt and ZV_Decrypt use the app's bundle identifier as the key text.
 */
#include "plugin/device/ZV_NStringHelper.h"

#include <memory>

#include "platform/security/Crypto.h"
#include "plugin/device/ZV_DeviceTool.h"

using talvor::Text;
using talvor::crypto::functions;

namespace {

// Lets unique_ptr free the context on every early return in aesEcb.
struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { functions().EVP_CIPHER_CTX_free(ctx); }
};

// The key bytes are the ASCII codes of the key text's MD5 hex digest: 32 bytes, AES-256.
std::string deriveKey(const std::string& keyText) {
    return ZV_NStringHelper::ZV_MD5(keyText);
}

std::optional<std::string> aesEcb(bool encrypt, std::string_view input, const std::string& key) {
    const auto& crypto = functions();
    std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> ctx(crypto.EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    // ECB takes no IV, hence the null IV argument.
    if (crypto.EVP_CipherInit_ex(ctx.get(), crypto.EVP_aes_256_ecb(), nullptr, keyBytes, nullptr,
                                 encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // With padding on, encryption always adds 1 to 16 bytes: 20 bytes of input become 32.
    // Decryption with a wrong key usually fails the padding check in EVP_CipherFinal_ex.
    crypto.EVP_CIPHER_CTX_set_padding(ctx.get(), 1);
    // 16 extra bytes leave room for the padding block.
    std::string out(input.size() + 16, '\0');
    int produced = 0, tail = 0;
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    if (crypto.EVP_CipherUpdate(ctx.get(), outBytes, &produced,
                                reinterpret_cast<const unsigned char*>(input.data()),
                                static_cast<int>(input.size())) != 1)
        return std::nullopt;
    if (crypto.EVP_CipherFinal_ex(ctx.get(), outBytes + produced, &tail) != 1) return std::nullopt;
    out.resize(static_cast<std::size_t>(produced + tail));
    return out;
}

std::string base64Encode(std::string_view bytes) {
    // Four characters for each started 3-byte group, plus the terminating NUL that EVP_EncodeBlock
    // writes. For example, 32 bytes need 44 + 1.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = functions().EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

bool isBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// Decodes standard Base64, skipping characters outside the alphabet. Padding is optional at the
// end; a length that cannot be Base64 (one stray character) or "=" in the middle gives nothing.
std::optional<std::string> base64Decode(std::string_view text) {
    std::string clean;
    std::size_t padding = 0;
    for (char c : text) {
        if (isBase64Char(c)) {
            // A letter after any "=" makes the text invalid.
            if (padding) return std::nullopt;
            clean += c;
        } else if (c == '=') {
            ++padding;
        }
    }
    if (padding > 2 || clean.size() % 4 == 1) return std::nullopt;
    if (padding && (clean.size() + padding) % 4 != 0) return std::nullopt;
    // Padding is filled in so EVP_DecodeBlock sees whole 4-character groups.
    while (clean.size() % 4)
        clean += '=';
    std::string out(clean.size() / 4 * 3 + 1, '\0');
    int n = functions().EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(clean.data()),
                                        static_cast<int>(clean.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts the bytes that the fill characters stand for: drop them.
    std::size_t fill = 0;
    // "QQ" becomes "QQ==", and EVP_DecodeBlock reports 3 bytes. Dropping the 2 fill bytes leaves
    // 1.
    for (auto it = clean.rbegin(); it != clean.rend() && *it == '='; ++it)
        ++fill;
    out.resize(static_cast<std::size_t>(n) - fill);
    return out;
}

}  // namespace

std::string ZV_NStringHelper::ZV_MD5(std::string_view text) {
    // Hashes only up to the first NUL, so "ab\0cd" hashes as "ab".
    text = text.substr(0, text.find('\0'));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const auto& crypto = functions();
    crypto.EVP_Digest(text.data(), text.size(), digest, &length, crypto.EVP_md5(), nullptr);
    // The output is 32 lowercase characters for MD5, and those 32 bytes serve directly as the
    // AES-256 key.
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

Text ZV_NStringHelper::ZV_Encrypt_sKey(const Text& text, const Text& key) {
    // A missing text or key gives nullopt before any cryptographic call.
    if (!text || !key) return std::nullopt;
    auto cipher = aesEcb(true, *text, deriveKey(*key));
    if (!cipher) return std::nullopt;
    return base64Encode(*cipher);
}

Text ZV_NStringHelper::ZV_Decrypt_sKey(const Text& text, const Text& key) {
    if (!text || !key) return std::nullopt;
    // Text that is not Base64 reaches the cipher as no bytes, which it refuses.
    std::string bytes = base64Decode(*text).value_or(std::string());
    auto plain = aesEcb(false, bytes, deriveKey(*key));
    // Plaintext that is not valid UTF-8 is rejected, just like a failed decryption.
    if (!plain || !talvor::isValidUtf8(*plain)) return std::nullopt;
    return plain;
}

Text ZV_NStringHelper::ZV_Encrypt(const Text& text) {
    // When the bundle identifier is missing, the key is nullopt, so the result is nullopt.
    return ZV_Encrypt_sKey(text, ZV_DeviceTool::ZV_GetBundleId());
}

Text ZV_NStringHelper::ZV_Decrypt(const Text& text) {
    return ZV_Decrypt_sKey(text, ZV_DeviceTool::ZV_GetBundleId());
}
