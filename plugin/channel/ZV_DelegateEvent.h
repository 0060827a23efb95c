// Base class of every channel agent, with do-nothing defaults, and the process-wide receiver of
// application events, which forwards them to the resolved agent.
#pragma once

#include <functional>
#include <memory>

#include "platform/runtime/Object.h"
#include "platform/ui/ApplicationDelegate.h"
#include "plugin/channel/Visibility.h"
#include "plugin/channel/ZV_ChannelProtocol.h"

// Agents derive from this class and override only the protocol calls their channel needs; the
// empty inline bodies below make every other call do nothing. The same type also acts as the event
// receiver, holding an agent in agentClass_, so each agent carries the full set of application
// event methods as well.
class TALVOR_CLASS_EXPORT ZV_DelegateEvent : public talvor::Object, public ZV_ChannelProtocol {
  public:
    // Public and defaulted, so agent subclasses and the fallback agent can be built directly, each
    // starting with no agent of its own.
    ZV_DelegateEvent() = default;
    // Virtual through the base, so an agent subclass deleted through a ZV_DelegateEvent pointer
    // runs its own destructor first.
    ~ZV_DelegateEvent() override = default;

    // The process-wide instance: a plain ZV_DelegateEvent whose agentClass is the resolved agent.
    // Created once, on first use, from any thread.
    static ZV_DelegateEvent* getInstence();

    // Runs first in every launch event (before forwarding); the splash screen service sets it.
    static void setLaunchHook(std::function<void()> hook);

    void setClass();
    // Returns a copy of the shared pointer. The caller's copy keeps the agent alive even if
    // setAgentClass later replaces or clears the stored one.
    std::shared_ptr<ZV_DelegateEvent> agentClass() const { return agentClass_; }
    // Takes the pointer by value and moves it in, so passing a temporary adds no extra reference
    // count. Passing nullptr clears the agent.
    void setAgentClass(std::shared_ptr<ZV_DelegateEvent> agent) { agentClass_ = std::move(agent); }

    // Application events: forwarded to agentClass when set, else the default is returned.
    virtual bool application_didFinishLaunchingWithOptions(talvor::Application* application,
                                                           const talvor::Dictionary& options);
    // The lifecycle events from here on return nothing, so the only thing they can do is the side
    // effect of the call itself.
    virtual void applicationWillResignActive(talvor::Application* application);
    virtual void applicationDidEnterBackground(talvor::Application* application);
    virtual void applicationWillEnterForeground(talvor::Application* application);
    virtual void applicationDidBecomeActive(talvor::Application* application);
    virtual void applicationWillTerminate(talvor::Application* application);
    virtual bool application_continueUserActivity_restorationHandler(
        talvor::Application* application, const talvor::Value& userActivity,
        talvor::RestorationHandler restorationHandler);
    virtual std::uint32_t application_supportedInterfaceOrientationsForWindow(
        talvor::Application* application, talvor::Window* window);
    virtual void application_didRegisterForRemoteNotificationsWithDeviceToken(
        talvor::Application* application, const talvor::Data& deviceToken);
    virtual void application_didReceiveLocalNotification(talvor::Application* application,
                                                         const talvor::Value& notification);
    virtual void application_didReceiveRemoteNotification(talvor::Application* application,
                                                          const talvor::Dictionary& userInfo);
    virtual void application_didReceiveRemoteNotification_fetchCompletionHandler(
        talvor::Application* application, const talvor::Dictionary& userInfo,
        talvor::FetchCompletionHandler completionHandler);
    virtual void application_didFailToRegisterForRemoteNotificationsWithError(
        talvor::Application* application, const talvor::Error& error);
    virtual void applicationDidReceiveMemoryWarning(talvor::Application* application);
    // sourceApplication is a std::optional, so a missing source arrives as nullopt, which is
    // distinct from an empty string.
    virtual bool application_openURL_sourceApplication_annotation(
        talvor::Application* application, const std::string& url,
        const std::optional<std::string>& sourceApplication, const talvor::Value& annotation);
    virtual bool application_openURL_options(talvor::Application* application,
                                             const std::string& url,
                                             const talvor::Dictionary& options);
    virtual bool application_handleOpenURL(talvor::Application* application,
                                           const std::string& url);

    // The agent contract with the base behaviour.
    talvor::Text ZV_InitUrl() override;
    void ZV_initialize() override;
    talvor::Text ZV_InitData() override;
    // These inline bodies ignore their arguments and do nothing. A base or fallback instance
    // therefore accepts login, payment and report calls silently and reports no result.
    void ZV_login(const talvor::Text&) override {}
    void ZV_logout(const talvor::Text&) override {}
    void ZV_pay_orderID_productID_amount(const talvor::Text&, const talvor::Text&,
                                         const talvor::Text&, double) override {}
    void ZV_Reserve(const talvor::Text&) override {}
    void ZV_FacebookActiveWithType(const talvor::Text&) override {}
    void ZV_ReportCreateRole(const talvor::Text&) override {}
    void ZV_ReportEnterZone(const talvor::Text&) override {}
    void ZV_ReportLevelUp(const talvor::Text&) override {}
    void ZV_ReportLoginRole(const talvor::Text&) override {}
    void ZV_ReportLogoutRole(const talvor::Text&) override {}
    void ZV_CustomerService() override {}
    // Overriding only one ZV_CustomerService overload in a subclass hides the other for calls made
    // through the subclass type. Calls made through a ZV_DelegateEvent pointer still reach both.
    void ZV_CustomerService(const talvor::Value&) override {}
    void ZV_GameCommunity(const talvor::Text&) override {}
    void ZV_BindPhone() override {}
    void ZV_IsBindPhone() override;
    void ZV_InitCallback(const talvor::Dictionary&) override {}
    void ZV_LoginCallback(const talvor::Text&) override {}

  private:
    // Shared ownership of the agent, and null until set. Since the agent is itself a
    // ZV_DelegateEvent, it has an agentClass_ of its own.
    std::shared_ptr<ZV_DelegateEvent> agentClass_;
};

// The fallback agent: exactly the base behaviour.
class ZV_DefaultChannelAgent : public ZV_DelegateEvent {};
