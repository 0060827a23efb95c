using UnityEngine;

public class Shop : MonoBehaviour {
    void OnEnable() {
        TalvorIOS.WebView.MessageReceived += (text, pageUrl) => Debug.Log(text);
        TalvorIOS.WebView.RequestReceived += (id, name, argumentsJson, pageUrl) => {
            // Requests name only what the page asked: check who asks before acting. Only
            // the origin identifies a page: its path is the page's to change.
            if (TalvorIOS.WebView.PageOrigin(pageUrl) != "https://shop.example.com")
                TalvorIOS.WebView.Answer(id, false, "not from this page");
            else
                TalvorIOS.WebView.Answer(id, true, "{\"gold\":5}");  // any thread, now or later
        };
        TalvorIOS.WebView.Open("https://shop.example.com/");
    }

    public void ShowTitle() {
        TalvorIOS.WebView.EvaluateScript("document.title",
                                         (resultJson, error) => Debug.Log(resultJson ?? error));
    }

    void OnDisable() { TalvorIOS.WebView.Close(); }
}
