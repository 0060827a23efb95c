// An exception inside an export never reaches the game: the export returns its "nothing
// happened" and the log has one line naming the export and the reason, the reason bounded.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChannelTestSupport.h"
#include "platform/foundation/Log.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/channel/CBridge.h"

namespace {

// What the agent throws next.
std::function<void()>& nextFailure() {
    // Each case sets this before the export runs. The agent's overrides call it, so whatever it
    // throws escapes from inside the agent.
    static std::function<void()> fail;
    return fail;
}

// Each override just calls nextFailure; when a case throws, ZV_InitData never reaches its return.
class FailingAgent : public ZV_DelegateEvent {
  public:
    void ZV_login(const talvor::Text&) override { nextFailure()(); }
    void ZV_ReportLevelUp(const talvor::Text&) override { nextFailure()(); }
    talvor::Text ZV_InitData() override {
        nextFailure()();
        return std::string("unreached");
    }
};
// Registers the class by name so channel_info.plist can select it as Talvor_ChannelAgent.
TALVOR_REGISTER_CLASS(FailingAgent);

struct FailureCase {
    const char* name;
    std::function<void()> fail;
    std::function<void()> call;  // the export, its result checked to be "nothing happened"
    std::string line;
};

// Cuts by bytes, which matches the limit only for text with one byte per character. That is why
// the wide case spells out its expected line instead of using cut.
std::string cut(std::string text) {
    return text.substr(0, talvor::bridge::kMaxFailureMessage) + "...";
}

class ExportFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ExportFailure, IsLoggedOnceWithTheExportsName) {
    talvor::testing::TestApp app;
    app.writeChannelInfo(talvor::Dictionary{{"Talvor_ChannelAgent", "FailingAgent"}});
    nextFailure() = GetParam().fail;
    talvor::LogCapture log;
    GetParam().call();
    // Only lines containing " failed: " count, so other log output is ignored; exactly one such
    // line must appear.
    std::vector<std::string> failures;
    for (const std::string& line : log.lines())
        if (line.find(" failed: ") != std::string::npos) failures.push_back(line);
    EXPECT_EQ(failures, std::vector<std::string>{GetParam().line});
}

const std::string kLong(300, 'x');
// Two-byte characters across the cut: it may not split one.
const std::string kLongWide = std::string(199, 'y') + "\u00e9\u00e9";

// ResultIsNull shows that an export with a pointer result returns nullptr on failure.
// OtherException shows that a thrown int is logged with a fixed reason. In the last case, the two
// 2-byte characters after 199 letters are dropped whole, not split.
INSTANTIATE_TEST_SUITE_P(
    Exports, ExportFailure,
    ::testing::Values(
        FailureCase{"StdException", [] { throw std::runtime_error("the agent refused"); },
                    [] { TalvorIOS_ChannelAgent_Login("{}"); },
                    "TalvorIOS_ChannelAgent_Login failed: the agent refused"},
        FailureCase{"OtherException", [] { throw 42; },
                    [] { TalvorIOS_ChannelAgent_ReportLevelUp("{}"); },
                    "TalvorIOS_ChannelAgent_ReportLevelUp failed: an exception that is not a "
                    "std::exception"},
        FailureCase{"ResultIsNull", [] { throw std::logic_error("no data"); },
                    [] { EXPECT_EQ(TalvorIOS_ChannelAgent_GetInitData(), nullptr); },
                    "TalvorIOS_ChannelAgent_GetInitData failed: no data"},
        FailureCase{"LongMessageIsCut", [] { throw std::runtime_error(kLong); },
                    [] { TalvorIOS_ChannelAgent_Login("{}"); },
                    "TalvorIOS_ChannelAgent_Login failed: " + cut(kLong)},
        FailureCase{"CutKeepsCharactersWhole", [] { throw std::runtime_error(kLongWide); },
                    [] { TalvorIOS_ChannelAgent_Login("{}"); },
                    "TalvorIOS_ChannelAgent_Login failed: " + std::string(199, 'y') + "..."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
