// A small game's login, shop and profile screens as its C# scripts would write them over
// TalvorIOS.cs. Nothing here knows about tests: GameFlowTests.cs plays the person around it.
using System;
using System.Collections.Generic;

public sealed class ProfileGame : IDisposable {
    /// <summary>What the game did and heard, in order: the test's transcript.</summary>
    public readonly List<string> Log = new List<string>();
    public string Token { get; private set; }
    public string Avatar { get; private set; }
    public int NetworkState { get; private set; }
    public bool LoggedOut { get; private set; }

    public ProfileGame() {
        NetworkState = -1;
        TalvorIOS.ChannelAgent.LoggedIn += OnLogin;
        TalvorIOS.ChannelAgent.LoggedOut += OnLogout;
        TalvorIOS.ChannelAgent.PayResult += OnPay;
        TalvorIOS.WebView.RequestReceived += OnPageRequest;
        TalvorIOS.NetworkStateChanged += OnNetwork;
        TalvorIOS.SetNetWorkStateReceiver();
        TalvorIOS.ChannelAgent.Init();
    }

    public void Dispose() {
        TalvorIOS.ChannelAgent.LoggedIn -= OnLogin;
        TalvorIOS.ChannelAgent.LoggedOut -= OnLogout;
        TalvorIOS.ChannelAgent.PayResult -= OnPay;
        TalvorIOS.WebView.RequestReceived -= OnPageRequest;
        TalvorIOS.NetworkStateChanged -= OnNetwork;
    }

    // Login screen.
    public void LogIn() { TalvorIOS.ChannelAgent.Login(); }

    // Shop.
    public void Buy(string product, double amount) {
        TalvorIOS.ChannelAgent.Pay("{\"ZoneID\":3,\"RoleID\":1001,\"ProductDesc\":\"60 gems\"}",
                                   "order-1", product, amount);
    }

    // Profile: a new avatar from the photos, kept in the album too.
    public void ChangeAvatar() {
        TalvorIOS.ImagePicker.PickFromPhoto((big, small) => {
            Avatar = big;
            Log.Add("avatar " + System.IO.Path.GetFileName(big) + ", " +
                    System.IO.Path.GetFileName(small));
        });
    }

    public void SaveAvatar() {
        TalvorIOS.AddToPhoto(
            Avatar, (saved, message) =>
                        Log.Add("album save " + (saved ? "done" : "refused") +
                                (message.Length > 0 ? " " + message.Replace("\n", "") : "")));
    }

    public void OpenProfilePage() { TalvorIOS.WebView.Open("https://game.example/profile"); }

    void OnLogin(string json) {
        // The game's own JSON reading, as small as it gets for one member.
        const string key = "\"token\":\"";
        int at = json.IndexOf(key, StringComparison.Ordinal);
        if (at >= 0) {
            at += key.Length;
            Token = json.Substring(at, json.IndexOf('"', at) - at);
        }
        Log.Add("logged in " + json);
    }

    void OnLogout() {
        LoggedOut = true;
        Log.Add("logged out");
    }

    void OnPay(bool success, string message) {
        Log.Add("pay " + (success ? "made" : "failed") + " (" + message + ")");
        if (!success)
            TalvorIOS.DialogManager.ShowMessage("Payment failed", message ?? "", "OK",
                                                () => Log.Add("payment failure confirmed"));
    }

    void OnPageRequest(long id, string name, string arguments, string page) {
        Log.Add("page " + page + " asks " + name + " " + arguments);
        if (name == "token" && page.StartsWith("https://game.example/", StringComparison.Ordinal))
            TalvorIOS.WebView.Answer(id, true, "{\"token\":\"" + Token + "\"}");
        else
            TalvorIOS.WebView.Answer(id, false, "not for this page");
    }

    void OnNetwork(int state, string name) {
        NetworkState = state;
        Log.Add("network " + state + " " + name);
    }
}
