// Resolves the channel agent once per process, by class name from the bundle configuration.
#pragma once

#include <memory>

#include "plugin/channel/ZV_DelegateEvent.h"

class ZV_ChannelAccessor {
  public:
    ZV_ChannelAccessor() = delete;

    // The agent: the audit class while an audit window is open ("Talvor_ChannelAudit"), else the
    // configured class ("Talvor_ChannelAgent"), else a ZV_DefaultChannelAgent. Never null.
    static std::shared_ptr<ZV_DelegateEvent> ZV_GetAgent();
};
