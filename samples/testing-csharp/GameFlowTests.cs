// The sample game's tests under NUnit: each case attaches as the engine does, plays the person
// and the publisher through TalvorIOS.Testing in virtual time, and detaches. Run with
// `nunit-console -nothread` (the plugin's main thread is the one that attached first).
// The bundle comes from TALVOR_MAIN_BUNDLE: Info.plist, a channel_info.plist that names
// TalvorTestAgent (samples/kit-bundle), and avatar.jpg, the picture the player picks.
using System;
using System.IO;
using NUnit.Framework;

[TestFixture]
public class GameFlowTests {
    ProfileGame game;

    static string Picture {
        get {
            return Path.Combine(Environment.GetEnvironmentVariable("TALVOR_MAIN_BUNDLE"),
                                "avatar.jpg");
        }
    }

    [TestFixtureSetUp]
    public void VirtualTime() {
        Assert.IsTrue(TalvorIOS.Testing.UseVirtualClock());
    }

    [SetUp]
    public void Launch() {
        Assert.IsTrue(TalvorIOS.Host.Attach());
        // The launch splash goes by its own timers.
        Assert.IsTrue(TalvorIOS.Testing.RunUntilIdle(10000));
        StringAssert.Contains("\"splash\":null", TalvorIOS.Testing.Screen());
        Assert.IsTrue(TalvorIOS.Testing.SetNetwork("wifi"));
        Assert.IsTrue(TalvorIOS.Testing.Agent.Reset());
        game = new ProfileGame();
    }

    [TearDown]
    public void Quit() {
        game.Dispose();
        TalvorIOS.Host.Detach();
    }

    [Test]
    public void LoginGivesTheGameTheAccount() {
        Assert.IsTrue(TalvorIOS.Testing.Agent.LoginAs("42", "Ayla", "tok-42"));
        Assert.IsTrue(TalvorIOS.Testing.Agent.Delay(800));
        game.LogIn();
        Assert.IsTrue(TalvorIOS.Testing.Advance(799));
        Assert.IsNull(game.Token, "the publisher has not answered yet");
        Assert.IsTrue(TalvorIOS.Testing.Advance(1));
        Assert.AreEqual("tok-42", game.Token);
        Assert.AreEqual("[{\"argument\":\"\",\"call\":\"login\"}]",
                        TalvorIOS.Testing.Agent.Calls());
    }

    [Test]
    public void RefusedLoginLeavesTheGameLoggedOut() {
        Assert.IsTrue(TalvorIOS.Testing.Agent.RefuseLogin(true));
        game.LogIn();
        Assert.IsTrue(TalvorIOS.Testing.RunUntilIdle(60000));
        Assert.IsNull(game.Token);
    }

    [Test]
    public void PayFailureIsShownAndConfirmed() {
        Assert.IsTrue(TalvorIOS.Testing.Agent.PayResult(false, "card declined"));
        game.Buy("gems.60", 6);
        Assert.IsTrue(TalvorIOS.Testing.Advance(0));
        StringAssert.Contains("\"alert\":{\"buttons\":[\"OK\"],\"message\":\"card declined\"," +
                                  "\"title\":\"Payment failed\"}",
                              TalvorIOS.Testing.Screen());
        Assert.IsFalse(TalvorIOS.Testing.Tap("Retry"), "no such button");
        Assert.IsTrue(TalvorIOS.Testing.Tap("OK"));
        CollectionAssert.Contains(game.Log, "payment failure confirmed");
        StringAssert.Contains("\"alert\":null", TalvorIOS.Testing.Screen());
    }

    [Test]
    public void AvatarIsCroppedAndSavedAfterARefusalThenAGrant() {
        game.ChangeAvatar();
        Assert.IsTrue(TalvorIOS.Testing.Advance(0));
        StringAssert.Contains("\"picker\":{\"cropStep\":true,\"source\":\"library\"}",
                              TalvorIOS.Testing.Screen());
        Assert.IsTrue(TalvorIOS.Testing.ChoosePicture(Picture, 10, 20, 300, 300));
        StringAssert.EndsWith("avatar_big.jpg", game.Avatar);

        Assert.IsTrue(TalvorIOS.Testing.PresetPermission("photos", "ask"));
        game.SaveAvatar();
        Assert.IsTrue(TalvorIOS.Testing.Advance(0));
        StringAssert.Contains("\"permissionPrompts\":[\"photos\"]", TalvorIOS.Testing.Screen());
        Assert.IsTrue(TalvorIOS.Testing.AnswerPermission("photos", false));
        StringAssert.StartsWith("album save refused", game.Log[game.Log.Count - 1]);

        Assert.IsTrue(TalvorIOS.Testing.PresetPermission("photos", "allow"));
        game.SaveAvatar();
        Assert.IsTrue(TalvorIOS.Testing.Advance(0));
        Assert.AreEqual("album save done", game.Log[game.Log.Count - 1]);
    }

    [Test]
    public void ProfilePageGetsTheTokenAndOtherPagesDoNot() {
        Assert.IsTrue(TalvorIOS.Testing.Agent.LoginAs("42", "Ayla", "tok-42"));
        game.LogIn();
        Assert.IsTrue(TalvorIOS.Testing.Advance(0));
        game.OpenProfilePage();
        Assert.IsTrue(TalvorIOS.Testing.PageLoad("Profile"));
        StringAssert.Contains("\"title\":\"Profile\",\"url\":\"https://game.example/profile\"",
                              TalvorIOS.Testing.Screen());
        long request = TalvorIOS.Testing.PageRequest("token", "[]");
        Assert.AreEqual("{\"resolved\":true,\"value\":{\"token\":\"tok-42\"}}",
                        TalvorIOS.Testing.PageAnswer(request));
        long other = TalvorIOS.Testing.PageRequest("secret", "[1]");
        Assert.AreEqual("{\"error\":\"not for this page\",\"resolved\":false}",
                        TalvorIOS.Testing.PageAnswer(other));
        Assert.IsTrue(TalvorIOS.Testing.CloseBrowser());
        StringAssert.Contains("\"browser\":null", TalvorIOS.Testing.Screen());
    }

    [Test]
    public void NetworkAndUserCentreReachTheGameAsOnADevice() {
        Assert.IsTrue(TalvorIOS.Testing.SetNetwork("cellular"));
        Assert.AreEqual(1, game.NetworkState);
        Assert.IsTrue(TalvorIOS.Testing.SetNetwork("none"));
        Assert.AreEqual(0, game.NetworkState);
        Assert.IsTrue(TalvorIOS.Testing.Agent.UserCentreLogout());
        Assert.IsTrue(game.LoggedOut);
    }
}

// The whole flow in one process of its own (it attaches itself): the transcript that the
// determinism benchmark compares run after run.
[TestFixture]
public class WholeFlowTests {
    [Test]
    public void TheFlowRunsThroughAndSaysWhatTheGameHeard() {
        var transcript = GameFlow.Run(
            Path.Combine(Environment.GetEnvironmentVariable("TALVOR_MAIN_BUNDLE"), "avatar.jpg"));
        foreach (var line in transcript)
            Console.WriteLine(line);
        CollectionAssert.Contains(transcript, "payment failure confirmed");
        CollectionAssert.Contains(transcript, "album save done");
    }
}
