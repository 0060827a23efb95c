/*
 * Builds the channel parameters once, on the first getInstence call, from the bundle
 * configuration: agent and channel identifiers, the log level, and a verify level. The verify
 * level is 0 when a configured date (plain digits, or ciphertext keyed by the agent id) is earlier
 * than the current local time. Later, ZV_SetInitData merges identifiers and an init address sent
 * by the game, then hands param_list to the agent. The init addresses are kept as one
 * comma-separated list in user defaults, rebuilt from the agent's ZV_InitUrl. Every field accessor
 * takes mutex_, so any thread may read or set a field.
 */
#include "plugin/channel/ZV_ParamInfo.h"

#include <limits>

#include "platform/bundle/UserDefaults.h"
#include "platform/system/Device.h"
#include "plugin/channel/ChannelTools.h"
#include "plugin/channel/ZV_BundelHelper.h"
#include "plugin/channel/ZV_ChannelAccessor.h"
#include "plugin/device/ZV_DeviceTool.h"
#include "plugin/device/ZV_NStringHelper.h"

using talvor::Text;
using talvor::Value;

namespace {

constexpr const char* kInitUrlDefaultsKey = "ZV_UserDefaults";

// Yields nullopt for a missing key or a value that is not text. The setters then store that
// nullopt, so the field reads as absent.
Text configuredText(std::string_view key) {
    auto v = ZV_BundelHelper::findValue(key);
    if (!v || !v->text()) return std::nullopt;
    return *v->text();
}

bool beginsWithHttp(const Text& text) {
    return text && text->rfind("http", 0) == 0;
}

// Saturates instead of wrapping, so 5000000000 becomes 2147483647.
std::int32_t clampToInt32(std::int64_t v) {
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A single decimal integer with nothing but blanks around it.
bool isPlainInteger(std::string_view text) {
    std::size_t i = 0, end = text.size();
    while (i < end && isBlank(text[i]))
        ++i;
    while (end > i && isBlank(text[end - 1]))
        --end;
    // Accepts one optional sign. " -12 " passes; "+", "" and "1 2" fail, because an inner blank is
    // not a digit.
    if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == end) return false;
    for (; i < end; ++i)
        if (!isDigit(text[i])) return false;
    return true;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// A configured value that is meant as text; a number in the configuration reads as its digits.
Text asText(const Value& v) {
    if (v.text()) return *v.text();
    if (v.isNumber()) return v.description();
    return std::nullopt;
}

}  // namespace

ZV_ParamInfo* ZV_ParamInfo::getInstence() {
    // A function-local static is initialised once, and concurrent first callers wait for it. The
    // instance is therefore fully initialised before any caller sees it.
    static ZV_ParamInfo* instance = [] {
        auto* created = new ZV_ParamInfo();  // lives for the process
        created->initZVParamInfo();
        return created;
    }();
    return instance;
}

void ZV_ParamInfo::initZVParamInfo() {
    setZV_AgentId(configuredText("AgentID"));
    setZV_ChannelId(configuredText("ChannelID"));

    // Set before the lookup, so a missing key keeps level 1.
    setZV_LogLevel(1);
    if (auto level = ZV_BundelHelper::findValue("ZVLogLevel")) {
        // Only numbers and text convert; anything else leaves the level at 1.
        if (level->isNumber() || level->isBoolean() || level->isText())
            setZV_LogLevel(clampToInt32(level->integerValue()));
    }

    // The agent id set at the top is the decryption key below, so it must be read before this
    // step.
    auto configured = ZV_BundelHelper::findValue("Talvor_DateTime");
    if (!configured) {
        // No configured date at all means verify level 1.
        setZV_IsVerify(1);
        return;
    }
    Text dateText = asText(*configured);
    if (dateText && isPlainInteger(*dateText)) {
        // Blanks around the digits would otherwise compare below every digit and close the
        // window of a date that is still ahead.
        dateText = trimmed(*dateText);
    } else {
        // Anything other than plain digits is treated as ciphertext. A failed decryption yields
        // nullopt and so level 0.
        dateText = ZV_NStringHelper::ZV_Decrypt_sKey(dateText, ZV_AgentId());
    }
    if (!dateText) {
        setZV_IsVerify(0);
        return;
    }
    Text now = ZV_DeviceTool::ZV_GetTimeStr();
    // Both sides use the yyyyMMddHHmm form, and runs of digits compare by numeric value. A
    // configured value earlier than now gives 0; one equal to now or later gives the leading
    // integer of the system version.
    if (compareNumeric(*dateText, now.value_or("")) < 0) {
        setZV_IsVerify(0);
    } else {
        setZV_IsVerify(clampToInt32(talvor::leadingInteger(talvor::Device::systemVersion())));
    }
}

void ZV_ParamInfo::ZV_SetInitData(const Value& data) {
    Value parsed;
    const Value* root = &data;
    // Text input is parsed as JSON. Otherwise the given Value is used in place, and parsed stays
    // unused.
    if (data.text()) {
        parsed = ChannelTools::getDictionaryFromJSONString(*data.text());
        root = &parsed;
    }
    if (!root->dictionary()) return;
    const Value* params = root->member("param_list");
    // A "param_list" that is not an object ends the processing before anything changes.
    if (!params || !params->dictionary()) return;

    // A text or number value replaces the identifier. Any other type, or a missing key, leaves the
    // current value.
    if (const Value* agentId = params->member("agent_id"))
        if (Text t = asText(*agentId)) setZV_AgentId(t);
    if (const Value* channelId = params->member("channel_id"))
        if (Text t = asText(*channelId)) setZV_ChannelId(t);

    if (Text bundleId = ZV_DeviceTool::ZV_GetBundleId()) {
        // The member named after this app's bundle identifier holds its init address. If there is
        // no such member, nothing is stored, and the agent is still called below.
        if (const Value* address = params->member(*bundleId)) {
            // A non-text init address ends the processing here; the agent is not told.
            if (!address->text()) return;
            ZV_SetInitUrl(*address->text());
        }
    }
    ZV_ChannelAccessor::ZV_GetAgent()->ZV_InitCallback(*params->dictionary());
}

// With no new address and an http list already stored, returns the stored list without asking the
// agent or writing anything.
Text ZV_ParamInfo::ZV_SetInitUrl(const Text& address) {
    auto& defaults = talvor::UserDefaults::standard();
    Text stored = defaults.stringForKey(kInitUrlDefaultsKey);
    if (!address && beginsWithHttp(stored)) return stored;

    Text base = ZV_ChannelAccessor::ZV_GetAgent()->ZV_InitUrl();
    if (!base) return std::nullopt;

    // All components but the last: drops the empty one after a trailing comma (and, as the
    // stored format always did, the last address of a list without one).
    std::string list = *base;
    // "a,b," becomes "a,b"; "a,b" becomes "a"; "a" stays "a", because it has no comma. ",x"
    // becomes empty, and an appended address then starts with a comma.
    if (auto lastComma = list.rfind(','); lastComma != std::string::npos) list.resize(lastComma);

    if (beginsWithHttp(address) && list.find(*address) == std::string::npos)
        list = list + "," + *address;

    // Written and synchronised on every call that gets this far, even when the list is unchanged.
    defaults.setObject(kInitUrlDefaultsKey, list);
    defaults.synchronize();
    return list;
}

Text ZV_ParamInfo::ZV_GetInitUrl() {
    Text stored = talvor::UserDefaults::standard().stringForKey(kInitUrlDefaultsKey);
    // A stored http list wins. At verify level below 1 the list is rebuilt and stored; otherwise
    // the agent's address is returned and nothing is stored.
    if (beginsWithHttp(stored)) return stored;
    if (ZV_IsVerify() < 1) return ZV_SetInitUrl(std::nullopt);
    return ZV_ChannelAccessor::ZV_GetAgent()->ZV_InitUrl();
}

// "a9" sorts before "a10", and "007" equals "7". Other characters compare as unsigned bytes, and a
// string that is a prefix of the other sorts first.
int ZV_ParamInfo::compareNumeric(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t si = i, sj = j;
            while (i < a.size() && isDigit(a[i]))
                ++i;
            while (j < b.size() && isDigit(b[j]))
                ++j;
            std::string_view na = a.substr(si, i - si), nb = b.substr(sj, j - sj);
            // Keeps at least one digit, so "000" compares as "0".
            while (na.size() > 1 && na.front() == '0')
                na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0')
                nb.remove_prefix(1);
            // After zeros are stripped, the longer run of digits is the larger number; runs of
            // equal length compare digit by digit.
            if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
            if (int c = na.compare(nb)) return c < 0 ? -1 : 1;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i, ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

Text ZV_ParamInfo::ZV_ChannelId() const {
    // Returns a copy taken under the lock. The same pattern holds for every accessor below.
    std::lock_guard lock(mutex_);
    return channelId_;
}
void ZV_ParamInfo::setZV_ChannelId(Text value) {
    std::lock_guard lock(mutex_);
    channelId_ = std::move(value);
}
Text ZV_ParamInfo::ZV_AgentId() const {
    std::lock_guard lock(mutex_);
    return agentId_;
}
void ZV_ParamInfo::setZV_AgentId(Text value) {
    std::lock_guard lock(mutex_);
    agentId_ = std::move(value);
}
std::int32_t ZV_ParamInfo::ZV_IsVerify() const {
    std::lock_guard lock(mutex_);
    return isVerify_;
}
void ZV_ParamInfo::setZV_IsVerify(std::int32_t value) {
    std::lock_guard lock(mutex_);
    isVerify_ = value;
}
std::int32_t ZV_ParamInfo::ZV_LogLevel() const {
    std::lock_guard lock(mutex_);
    return logLevel_;
}
void ZV_ParamInfo::setZV_LogLevel(std::int32_t value) {
    std::lock_guard lock(mutex_);
    logLevel_ = value;
}
