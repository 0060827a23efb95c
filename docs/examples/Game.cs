using System;
using UnityEngine;

public class Game : MonoBehaviour {
    [Serializable]
    class Account {
        public string uid, name, token;
    }

    void Start() {
        // Unity's editor and Linux player own the main loop: the plugin's runs inside it.
        TalvorIOS.Host.Attach();
        TalvorIOS.ChannelAgent.Initialised += ok => Debug.Log("channel ready: " + ok);
        TalvorIOS.ChannelAgent.LoggedIn += json => {
            Account account = JsonUtility.FromJson<Account>(json);
            Debug.Log("welcome, " + account.name);
        };
        TalvorIOS.ChannelAgent.Init();  // Initialised runs before this returns
        TalvorIOS.ChannelAgent.Login();
    }

    void Update() {
        // Dialogs, timers, the browser and permission answers run inside the pump; the login
        // arrives on the SDK's thread and DispatchPending hands it to this one.
        TalvorIOS.Host.Pump();
        TalvorIOS.DispatchPending();
    }

    // Before a script reload or the end of play mode; Attach may follow again.
    void OnDestroy() { TalvorIOS.Host.Detach(); }

    public void AskToLeave() {
        TalvorIOS.DialogManager.ShowConfirm("Leave the match?", "Your progress is kept.", "Leave",
                                            () => Application.Quit(), "Stay", () => {});
    }

    public void PlayVoiceMessage(string amrPath) {
        if (!TalvorIOS.AudioPlayer.Play(amrPath, () => Debug.Log("message played")))
            Debug.Log("cannot play " + amrPath);
    }
}
