// The channel's parameters: identifiers, log level, the audit verify level and the init
// address list. One process-wide instance.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/foundation/Value.h"

class ZV_ParamInfo {
  public:
    // The instance; created once (any thread) and initialised from the bundle configuration.
    static ZV_ParamInfo* getInstence();

    void initZVParamInfo();
    // Init data from the game: a dictionary or JSON text holding "param_list".
    void ZV_SetInitData(const talvor::Value& data);
    talvor::Text ZV_GetInitUrl();
    talvor::Text ZV_SetInitUrl(const talvor::Text& address);

    talvor::Text ZV_ChannelId() const;
    void setZV_ChannelId(talvor::Text value);
    talvor::Text ZV_AgentId() const;
    void setZV_AgentId(talvor::Text value);
    std::int32_t ZV_IsVerify() const;
    void setZV_IsVerify(std::int32_t value);
    std::int32_t ZV_LogLevel() const;
    void setZV_LogLevel(std::int32_t value);

    // Compares texts with runs of digits taken by numeric value (-1, 0, 1).
    static int compareNumeric(std::string_view a, std::string_view b);

  private:
    ZV_ParamInfo() = default;

    mutable std::mutex mutex_;
    talvor::Text channelId_, agentId_;
    std::int32_t isVerify_ = 0;
    std::int32_t logLevel_ = 1;
};
