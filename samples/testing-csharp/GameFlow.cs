// The whole flow of the sample game, attach to detach, as its tests play it: log in, a payment that
// fails in a dialog the player confirms, an avatar picked and cropped, saved to the album after a
// refused then granted permission, and the profile page asking the game for the token. Throws at
// the first step that went otherwise; returns the transcript. GameFlowTests runs it, and so does
// the benchmark (bench/run_kit_bench.sh).
using System;
using System.Collections.Generic;

public static class GameFlow {
    public static List<string> Run(string picture) {
        var t = new List<string>();
        Check(TalvorIOS.Testing.UseVirtualClock(), "virtual clock");
        Check(TalvorIOS.Host.Attach(), "attach");
        try {
            t.Add(TalvorIOS.Testing.Screen());
            Check(TalvorIOS.Testing.RunUntilIdle(10000), "the splash ends");
            Check(TalvorIOS.Testing.SetNetwork("wifi"), "Wi-Fi");
            using (var game = new ProfileGame()) {
                Check(TalvorIOS.Testing.Agent.Reset(), "the default answers");
                Check(TalvorIOS.Testing.Agent.LoginAs("42", "Ayla", "tok-42"), "account");
                game.LogIn();
                Check(TalvorIOS.Testing.Advance(0), "login answer");
                Check(game.Token == "tok-42", "the token");

                Check(TalvorIOS.Testing.Agent.PayResult(false, "card declined"), "pay answer");
                game.Buy("gems.60", 6);
                Check(TalvorIOS.Testing.Advance(0), "pay answer");
                string screen = TalvorIOS.Testing.Screen();
                t.Add(screen);
                Check(screen.Contains(
                          "\"alert\":{\"buttons\":[\"OK\"],\"message\":\"card declined\"," +
                          "\"title\":\"Payment failed\"}"),
                      "the dialog");
                Check(TalvorIOS.Testing.Tap("OK"), "confirm");

                game.ChangeAvatar();
                Check(TalvorIOS.Testing.Advance(0), "the picker");
                Check(TalvorIOS.Testing.Screen().Contains("\"picker\":{\"cropStep\":true"),
                      "the picker with its crop step");
                Check(TalvorIOS.Testing.ChoosePicture(picture, 10, 20, 300, 300), "pick and crop");
                Check(TalvorIOS.Testing.PresetPermission("photos", "ask"), "not decided yet");
                game.SaveAvatar();
                Check(TalvorIOS.Testing.Advance(0), "the save asks");
                Check(TalvorIOS.Testing.Screen().Contains("\"permissionPrompts\":[\"photos\"]"),
                      "the photo prompt");
                Check(TalvorIOS.Testing.AnswerPermission("photos", false), "refuse");
                Check(TalvorIOS.Testing.PresetPermission("photos", "allow"),
                      "granted in the settings");
                game.SaveAvatar();
                Check(TalvorIOS.Testing.Advance(0), "the save");

                game.OpenProfilePage();
                Check(TalvorIOS.Testing.PageLoad("Profile"), "the page loads");
                long request = TalvorIOS.Testing.PageRequest("token", "[]");
                string answer = TalvorIOS.Testing.PageAnswer(request);
                t.Add("page heard " + answer);
                Check(answer == "{\"resolved\":true,\"value\":{\"token\":\"tok-42\"}}",
                      "the token");
                Check(TalvorIOS.Testing.CloseBrowser(), "close the browser");
                t.Add(TalvorIOS.Testing.Screen());
                t.AddRange(game.Log);
                t.Add("agent " + TalvorIOS.Testing.Agent.Calls());
            }
        } finally {
            TalvorIOS.Host.Detach();
        }
        return t;
    }

    static void Check(bool ok, string step) {
        if (!ok) throw new InvalidOperationException("the flow failed at: " + step);
    }
}
