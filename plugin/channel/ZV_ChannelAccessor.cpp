#include "plugin/channel/ZV_ChannelAccessor.h"

#include <mutex>

#include "platform/runtime/ClassRegistry.h"
#include "plugin/channel/ZV_BundelHelper.h"
#include "plugin/channel/ZV_ParamInfo.h"

namespace {

// An instance of the class configured under `key`, if the value names one that is an agent.
std::shared_ptr<ZV_DelegateEvent> agentNamedBy(std::string_view key) {
    auto name = ZV_BundelHelper::findValue(key);
    if (!name || !name->text() || name->text()->empty()) return nullptr;
    return talvor::ClassRegistry::createAs<ZV_DelegateEvent>(*name->text());
}

}  // namespace

std::shared_ptr<ZV_DelegateEvent> ZV_ChannelAccessor::ZV_GetAgent() {
    // The first resolution is final for the process. Recursive: an agent's construction may
    // itself reach for the accessor.
    static std::recursive_mutex mutex;
    static std::shared_ptr<ZV_DelegateEvent> ZV_ChannelAgent;
    std::lock_guard lock(mutex);
    if (ZV_ChannelAgent) return ZV_ChannelAgent;

    std::shared_ptr<ZV_DelegateEvent> agent;
    if (ZV_ParamInfo::getInstence()->ZV_IsVerify() >= 2)
        agent = agentNamedBy("Talvor_ChannelAudit");
    if (!agent) agent = agentNamedBy("Talvor_ChannelAgent");
    if (!agent) agent = std::make_shared<ZV_DefaultChannelAgent>();
    if (!ZV_ChannelAgent) ZV_ChannelAgent = std::move(agent);
    return ZV_ChannelAgent;
}
