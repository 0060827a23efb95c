/*
 * Keeps generic-password items as an array of dictionaries in a binary property list, read whole
 * and rewritten whole on each change. Every public call first takes storeMutex, then checks the
 * injected failures, validates the query with readQuery and loads the items. SecItemAdd and
 * SecItemDelete also hold a flock on a lock file beside the store across their read, edit and
 * write, so the file is reread under that lock. A query without a service or account matches any
 * value for it.
 */
#include "platform/security/KeyStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>

#include "platform/bundle/AppHome.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"

namespace talvor {

namespace {

// Guards the injected statuses and serialises store calls within the process; the file lock only
// orders them against other processes.
std::mutex storeMutex;
std::optional<OSStatus> injectedFailure;
std::optional<OSStatus> injectedAddFailure;

std::string storeFolder() {
    return appHomeDirectory() + "/Library/Keychains";
}

// Holds an exclusive lock on the store's lock file while a change is read, made and written, so
// two processes of the same app cannot lose each other's items.
class CrossProcessLock {
  public:
    explicit CrossProcessLock(const std::string& folder) {
        // O_CREAT makes the lock file on first use, but its folder must already exist: SecItemAdd
        // creates it, and SecItemDelete proceeds only when the store file is there.
        fd_ = ::open((folder + "/items.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // If open fails, fd_ stays negative and held() is false. If flock fails, the descriptor is
        // closed so nothing is held. LOCK_EX without LOCK_NB blocks until another process releases
        // the lock.
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~CrossProcessLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    CrossProcessLock(const CrossProcessLock&) = delete;
    CrossProcessLock& operator=(const CrossProcessLock&) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// The stored items, or an error status when the file exists but cannot be read or understood:
// an unreadable store is never treated as empty, so nothing in it is ever overwritten.
OSStatus loadItems(Array& items) {
    const std::string path = KeyStore::storePath();
    // A missing file is the only case read as an empty store.
    if (!fs::isFile(path)) {
        items.clear();
        return errSecSuccess;
    }
    auto bytes = fs::readFile(path);
    if (!bytes) return errSecIO;
    auto value = plist::parse(*bytes);
    // A top level that is not an array counts as damage, not as no items.
    if (!value || !value->isArray()) return errSecDecode;
    items = std::move(*value->array());
    return errSecSuccess;
}

OSStatus saveItems(const Array& items) {
    auto bytes = plist::serialize(Value(items), plist::Format::Binary);
    if (!bytes) return errSecIO;
    // Mode 0600 keeps the file readable and writable by its owner only.
    return fs::writeFileAtomically(KeyStore::storePath(), *bytes, 0600) ? errSecSuccess : errSecIO;
}

// Validates the class; fills service/account with the query's text attributes when present.
OSStatus readQuery(const Dictionary& query, const std::string** service,
                   const std::string** account) {
    const Value* itemClass = query.find(kSecClass);
    // Only the generic-password class is accepted; a missing or non-text class gives errSecParam.
    if (!itemClass || !itemClass->text() || *itemClass->text() != kSecClassGenericPassword) {
        return errSecParam;
    }
    *service = nullptr;
    *account = nullptr;
    if (const Value* v = query.find(kSecAttrService)) {
        // A present but non-text service is rejected rather than ignored, so it cannot widen the
        // match to every item.
        if (!v->text()) return errSecParam;
        *service = v->text();
    }
    if (const Value* v = query.find(kSecAttrAccount)) {
        if (!v->text()) return errSecParam;
        *account = v->text();
    }
    return errSecSuccess;
}

bool attributeMatches(const Value& item, std::string_view key, const std::string* wanted) {
    // A null wanted value means the query left this attribute out, so any item matches, even one
    // without the attribute.
    if (!wanted) return true;
    const Value* have = item.member(key);
    return have && have->text() && *have->text() == *wanted;
}

bool itemMatches(const Value& item, const std::string* service, const std::string* account) {
    return attributeMatches(item, kSecAttrService, service) &&
           attributeMatches(item, kSecAttrAccount, account);
}

bool wantsData(const Dictionary& query) {
    const Value* v = query.find(kSecReturnData);
    return v && v->boolValue();
}

}  // namespace

std::string KeyStore::storePath() {
    return storeFolder() + "/items.plist";
}

void KeyStore::setInjectedFailure(std::optional<OSStatus> status) {
    std::lock_guard lock(storeMutex);
    injectedFailure = status;
}

void KeyStore::setInjectedAddFailure(std::optional<OSStatus> status) {
    std::lock_guard lock(storeMutex);
    injectedAddFailure = status;
}

OSStatus SecItemCopyMatching(const Dictionary& query, Value* result) {
    std::lock_guard lock(storeMutex);
    // An injected failure is returned before the query is even checked.
    if (injectedFailure) return *injectedFailure;
    const std::string* service;
    const std::string* account;
    if (OSStatus status = readQuery(query, &service, &account); status != errSecSuccess) {
        return status;
    }
    Array items;
    if (OSStatus status = loadItems(items); status != errSecSuccess) return status;
    for (const Value& item : items) {
        if (!itemMatches(item, service, account)) continue;
        // Only the first matching item is reported. Data that is absent or not Data comes back as
        // empty Data.
        if (result && wantsData(query)) {
            const Value* data = item.member(kSecValueData);
            *result = data && data->data() ? Value(*data->data()) : Value(Data{});
        }
        return errSecSuccess;
    }
    return errSecItemNotFound;
}

OSStatus SecItemAdd(const Dictionary& attributes, Value* result) {
    std::lock_guard lock(storeMutex);
    if (injectedFailure) return *injectedFailure;
    if (injectedAddFailure) return *injectedAddFailure;
    const std::string* service;
    const std::string* account;
    if (OSStatus status = readQuery(attributes, &service, &account); status != errSecSuccess) {
        return status;
    }
    Data data;
    if (const Value* v = attributes.find(kSecValueData)) {
        if (!v->data()) return errSecParam;
        data = *v->data();
    }
    // The folder is made, with mode 0700, before locking, because the lock file lives inside it.
    if (!fs::makeDirectories(storeFolder(), 0700)) return errSecIO;
    CrossProcessLock processLock(storeFolder());
    if (!processLock.held()) return errSecIO;

    Array items;
    if (OSStatus status = loadItems(items); status != errSecSuccess) return status;
    // An absent service or account is stored as empty text, and the duplicate check uses that same
    // empty text. For example, an item stored with service "s" and account "" blocks a new add
    // that gives only service "s".
    const std::string emptyText;
    const std::string& itemService = service ? *service : emptyText;
    const std::string& itemAccount = account ? *account : emptyText;
    for (const Value& item : items) {
        if (itemMatches(item, &itemService, &itemAccount)) return errSecDuplicateItem;
    }
    items.emplace_back(Dictionary{{std::string(kSecClass), Value(kSecClassGenericPassword)},
                                  {std::string(kSecAttrService), Value(itemService)},
                                  {std::string(kSecAttrAccount), Value(itemAccount)},
                                  {std::string(kSecValueData), Value(data)}});
    if (OSStatus status = saveItems(items); status != errSecSuccess) return status;
    if (result && wantsData(attributes)) *result = Value(std::move(data));
    return errSecSuccess;
}

OSStatus SecItemDelete(const Dictionary& query) {
    std::lock_guard lock(storeMutex);
    if (injectedFailure) return *injectedFailure;
    const std::string* service;
    const std::string* account;
    if (OSStatus status = readQuery(query, &service, &account); status != errSecSuccess) {
        return status;
    }
    // Without a store file nothing can match, and returning here keeps the lock from opening a
    // file in a folder that may not exist.
    if (!fs::isFile(KeyStore::storePath())) return errSecItemNotFound;
    CrossProcessLock processLock(storeFolder());
    if (!processLock.held()) return errSecIO;
    Array items;
    if (OSStatus status = loadItems(items); status != errSecSuccess) return status;
    Array kept;
    for (Value& item : items) {
        // Matching items are dropped and the rest are moved into kept. Afterwards items is used
        // only for its size, which moving elements does not change.
        if (!itemMatches(item, service, account)) kept.push_back(std::move(item));
    }
    // An unchanged size means nothing matched, so the file is left as it is.
    if (kept.size() == items.size()) return errSecItemNotFound;
    return saveItems(kept);
}

}  // namespace talvor
