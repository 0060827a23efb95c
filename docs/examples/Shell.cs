using UnityEngine;

public class Shell : MonoBehaviour {
    void Start() {
        TalvorIOS.Host.Attach();  // the plugin's main loop runs inside the engine's
        TalvorIOS.ChannelAgent.LoggedIn += json => Debug.Log("logged in: " + json);
        TalvorIOS.ChannelAgent.Init();
        TalvorIOS.ChannelAgent.Login();
    }

    void Update() {
        TalvorIOS.Host.Pump();        // dialogs, timers, the browser, permission answers
        TalvorIOS.DispatchPending();  // callbacks from other threads (login), on this one
    }

    void OnDestroy() { TalvorIOS.Host.Detach(); }

    public void AskToLeave() {
        TalvorIOS.DialogManager.ShowConfirm("Leave the match?", "Your progress is kept.", "Leave",
                                            () => Application.Quit(), "Stay", () => {});
    }
}
