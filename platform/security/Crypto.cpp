/*
 * Opens the libcrypto whose major version matches the compiled headers and initialises it so that
 * it registers no exit cleanup. It then fills a table of function pointers by symbol name.
 * functions() builds that table once in a function-local static, so the first caller from any
 * thread does the loading. A missing library or symbol logs a reason and aborts.
 */
#include "platform/security/Crypto.h"

#include <dlfcn.h>
#include <openssl/crypto.h>
#include <openssl/opensslv.h>

#include <cstdlib>
#include <string>

#include "platform/foundation/Log.h"

namespace talvor::crypto {
namespace {

// Two macro levels make OPENSSL_VERSION_MAJOR expand to its number before it becomes text; a
// single level would stringify the macro's name instead.
#define TALVOR_CRYPTO_TEXT(x) #x
#define TALVOR_CRYPTO_SONAME(major) "libcrypto.so." TALVOR_CRYPTO_TEXT(major)
// The library the headers describe.
constexpr const char* kLibraryName = TALVOR_CRYPTO_SONAME(OPENSSL_VERSION_MAJOR);

[[noreturn]] void fail(const std::string& why) {
    logLine("crypto: " + why);
    std::abort();
}

template <typename Function>
void bind(void* library, const char* name, Function& out) {
    out = reinterpret_cast<Function>(::dlsym(library, name));
    if (out == nullptr) fail(std::string(kLibraryName) + " has no " + name);
}

Functions load() {
    // RTLD_NOW resolves every symbol at once, so a broken library fails here rather than on a
    // later call. RTLD_LOCAL keeps its symbols out of the global lookup.
    void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = ::dlerror();
        fail(error != nullptr ? error : std::string(kLibraryName) + " cannot be loaded");
    }
    using Init = decltype(&::OPENSSL_init_crypto);
    Init init = nullptr;
    bind(library, "OPENSSL_init_crypto", init);
    // Before anything else in the library: its state outlives exit().
    if (init(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1) fail("OPENSSL_init_crypto failed");
    Functions f{};
#define TALVOR_CRYPTO_BIND(name) bind(library, #name, f.name)
    TALVOR_CRYPTO_BIND(EVP_Digest);
    TALVOR_CRYPTO_BIND(EVP_md5);
    TALVOR_CRYPTO_BIND(EVP_sha256);
    TALVOR_CRYPTO_BIND(EVP_aes_256_ecb);
    TALVOR_CRYPTO_BIND(EVP_CIPHER_CTX_new);
    TALVOR_CRYPTO_BIND(EVP_CIPHER_CTX_free);
    TALVOR_CRYPTO_BIND(EVP_CIPHER_CTX_set_padding);
    TALVOR_CRYPTO_BIND(EVP_CipherInit_ex);
    TALVOR_CRYPTO_BIND(EVP_CipherUpdate);
    TALVOR_CRYPTO_BIND(EVP_CipherFinal_ex);
    TALVOR_CRYPTO_BIND(EVP_EncodeBlock);
    TALVOR_CRYPTO_BIND(EVP_DecodeBlock);
    TALVOR_CRYPTO_BIND(RAND_bytes);
#undef TALVOR_CRYPTO_BIND
    return f;
}

}  // namespace

const Functions& functions() {
    static const Functions loaded = load();
    return loaded;
}

}  // namespace talvor::crypto
