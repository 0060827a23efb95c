#!/usr/bin/env python3
"""Writes the seed corpus of the ABI fuzz target (fuzz/corpus/abi/) from named steps.

A step is its name as in ABI_STEPS of fuzz/abi_fuzz.cpp (read from there, so the bytes follow the
list) and its argument bytes: indices into the target's tables, named below as the target orders
them. Run it again after changing a step's arguments or the tables; the files that found faults
are kept by hand beside these. TALVOR_ABI_TRACE=1 makes the target print the steps it reads.
"""
import pathlib
import re

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = (HERE / "abi_fuzz.cpp").read_text()
block = SOURCE[SOURCE.index("#define ABI_STEPS(X)"):SOURCE.index("enum class Step")]
STEPS = {name: i for i, name in enumerate(re.findall(r"X\((\w+)\)", block))}

# The text table's places (makeTexts in abi_fuzz.cpp).
T = dict(NULL=0, empty=1, invalid=2, surrogate=3, long=4, hello=5, chinese=6, role=7, payInfo=8,
         oddRole=9, array=10, cutJson=11, nested=12, isBindPhone=13, onBindPhone=14,
         userCenter=15, eventReport=16, update=17, forcedUpdate=18, updateBadUrl=19,
         updateNoUrl=20, https=21, local=22, chineseUrl=23, spaceUrl=24, mailto=25, tel=26,
         fileUrl=27, javascript=28, blank=29, data=30, badPercent=31, title=32, promise=33,
         minusOne=34, huge=35, login=36, purchase=37, png=38, jpeg=39, amr=40, amrUrl=41,
         notes=42, missing=43, folder=44, devNull=45, relative=46, missingUrl=47,
         lastRecording=48, lastAvatar=49)
# Numbers (kNumbers) and integers (kIntegers) by place.
N = dict(zero=0, one=2, six=4, cent=5, big=6, max=7, inf=9, nan=11)
I = dict(zero=0, one=1, minusOne=2, wide=9, narrow=10)
# Clock moves (the Clock step).
MS1, MS16, MS250, MS600, MS1750, S5, S60 = 1, 2, 3, 4, 5, 6, 7

SEEDS = {
    # The launch: the splash's images go by with the clock; the engine pumps between.
    "launch_splash": [("Frames",), ("Clock", MS1750), ("Pump",), ("Clock", MS1750),
                      ("Clock", MS1750), ("Clock", MS600), ("DeleteSplash",), ("Frames",)],
    "splash_deleted_from_other_thread": [("OtherThreadWait", 0, 0, 0), ("Clock", MS16),
                                         ("DeleteSplash",), ("Clock", MS600)],
    # Dialogs: a tap calls exactly one listener; a second dialog over the first is ignored.
    "dialogs": [("DeleteSplash",), ("Clock", MS600),
                ("ShowConfirm", T["hello"], T["chinese"], T["hello"], T["empty"], 2),
                ("ShowMessage", T["hello"], T["hello"], T["hello"], 1), ("TapAlert", 1),
                ("ShowMessage", T["long"], T["empty"], T["chinese"], 3), ("TapAlert", 0),
                ("TapAlert", 0), ("Clock", MS600),
                ("ShowMessage", T["invalid"], T["hello"], T["hello"], 1),
                ("ShowConfirm", T["hello"], T["NULL"], T["hello"], T["hello"], 0)],
    "update_prompt": [("UpdateIpa", T["update"]), ("UpdateIpa", T["forcedUpdate"]),
                      ("TapAlert", 1), ("Clock", MS600), ("UpdateIpa", T["updateBadUrl"]),
                      ("TapAlert", 0), ("UpdateIpa", T["updateNoUrl"]),
                      ("UpdateIpa", T["nested"])],
    # Pictures: pick, crop, cancel, a second picker refused, pictures that are none.
    "pick_and_crop": [("PickFromPhoto", I["zero"], I["zero"], 1), ("ChoosePicture", 1 + 6 * 1),
                      ("Frames",), ("PickFromCamera", I["wide"], I["narrow"], 2),
                      ("PickFromPhoto", I["one"], I["one"], 3), ("ChoosePicture", 2),
                      ("CancelPicker",), ("PickFromPhoto", I["minusOne"], I["zero"], 1),
                      ("ChoosePicture", 0 + 6 * 5), ("AddToPhoto", T["lastAvatar"], 1),
                      ("Frames",)],
    "photo_permission_and_album": [("RequestPhotoPurview", 1), ("RequestPhotoPurview", 2),
                                   ("AddToPhoto", T["jpeg"], 1), ("AnswerPhotoPrompt", 1),
                                   ("Frames",), ("AddToPhoto", T["missing"], 1),
                                   ("AddToPhoto", T["notes"], 1), ("AlbumFailure", 1),
                                   ("AddToPhoto", T["png"], 1), ("Frames",),
                                   ("PhotoStatus", 2), ("RequestPhotoPurview", 3)],
    # Voice: the microphone prompt, a recording, its playback, one playback cutting another.
    "voice": [("RecorderStart",), ("AnswerMicrophonePrompt", 1), ("RecorderStart",),
              ("Clock", MS600), ("RecorderStop",), ("Play", T["lastRecording"], 1),
              ("Play", T["amr"], 2), ("Clock", MS250), ("Clock", MS16), ("Play", T["amrUrl"], 3),
              ("StopPlayback",), ("Play", T["notes"], 1), ("Play", T["folder"], 1),
              ("Play", T["amr"], 0x81), ("StopPlayback",), ("Speaker", 1), ("Play", T["amr"], 1)],
    # A completion that starts the next playback, run by the detach that stops playback.
    "playback_restarted_inside_detach": [
        ("Play", T["amr"], 1), ("StopPlayback",), ("RecorderStart",),
        ("AnswerMicrophonePrompt", 1), ("RecorderStart",), ("Clock", S5), ("RecorderStop",),
        ("Play", T["lastRecording"], 0x81), ("Detach",)],
    # The in-app browser and its page channel, ending in the back button.
    "browser_channel": [("SetPageCallback", 2), ("SetPageCallback", 3),
                        ("OpenBrowser", T["https"]), ("PageStarted",), ("PageProgress", N["one"]),
                        ("PageFinished", T["hello"]), ("PagePost", T["chinese"]),
                        ("PageRequest", T["login"], T["array"]), ("Answer", 2 * 5 + 1, T["role"]),
                        ("Answer", 2 * 5 + 1, T["role"]), ("PageRequest", T["hello"], T["array"]),
                        ("Evaluate", T["title"], 1), ("PageEvaluationResult", 0, T["array"]),
                        ("Evaluate", T["promise"], 1), ("ClickLink", 1, T["chineseUrl"]),
                        ("Swipe",), ("Clock", MS1750), ("TapBack",), ("Frames",)],
    "browser_odd_addresses": [("OpenBrowser", T["spaceUrl"]), ("OpenBrowser", T["chineseUrl"]),
                              ("ClickLink", 0, T["mailto"]), ("ClickLink", 0, T["javascript"]),
                              ("PageFailed",), ("OpenSystem", T["fileUrl"], I["zero"]),
                              ("OpenSystem", T["https"], I["one"]), ("CloseSystemBrowser",),
                              ("OpenSystem", T["badPercent"], I["narrow"]),
                              ("Evaluate", T["invalid"], 1), ("CloseBrowser",),
                              ("Evaluate", T["title"], 1), ("Frames",)],
    "answers_from_other_thread": [("SetPageCallback", 3), ("OpenBrowser", T["local"]),
                                  ("PageStarted",), ("PageRequest", T["login"], T["array"]),
                                  ("OtherThread", 1, 2 * 5 + 1, T["role"]), ("CloseBrowser",),
                                  ("OtherThreadWait", 1, 2 * 5, T["hello"]), ("Frames",)],
    # The channel, with the publisher SDK answering on its thread.
    "channel": [("SetChannelCallback", 0, 1), ("SetChannelCallback", 1, 1),
                ("SetChannelCallback", 2, 1), ("SetChannelCallback", 3, 1),
                ("SetChannelCallback", 4, 1), ("Init",), ("Login", T["NULL"]),
                ("Pay", T["payInfo"], T["hello"], T["hello"], N["cent"]),
                ("Pay", T["oddRole"], T["NULL"], T["invalid"], N["nan"]),
                ("Reserve", T["isBindPhone"]), ("Reserve", T["onBindPhone"]),
                ("Reserve", T["userCenter"]), ("ReportRole", 0, T["role"]),
                ("ReportRole", 1, T["oddRole"]), ("ReportRole", 4, T["cutJson"]),
                ("GameCommunity", T["hello"]), ("FacebookActive", T["purchase"]),
                ("ChannelParameter", 0), ("ChannelParameter", 3), ("Outlog",),
                ("Logout", T["empty"]), ("Frames",)],
    # An engine that detaches and attaches, and other threads that try to.
    "host_cycle": [("ShowMessage", T["hello"], T["hello"], T["hello"], 1), ("Detach",),
                   ("Pump",), ("Attach", 2), ("Attach", 1 + 5), ("Frames",),
                   ("OtherThreadWait", 2, 0, 0), ("OtherThreadWait", 3, 0, 0),
                   ("OtherThreadWait", 4, 0, 0), ("WakeFd",), ("SetNativeWindow", 2),
                   ("RequestPhotoPurview", 1), ("AnswerPhotoPrompt", 1), ("Detach",),
                   ("Frames",), ("Attach", 0)],
    "network": [("NetworkReceiver", 1), ("NetworkFlags", 2), ("NetworkChange", 0), ("Frames",),
                ("OtherThreadWait", 8, 0, 0), ("NetworkFlags", 6), ("NetworkChange", 0),
                ("Frames",), ("NetworkAccessibility",), ("NetworkReceiver", 0)],
    "device": [("DeviceId",), ("KeyStore", 1), ("DeviceId",), ("KeyStore", 0), ("DeviceId",),
               ("CopyToClipboard", T["chinese"]), ("CopyToClipboard", T["invalid"]),
               ("ClipboardText",), ("Pasteboard", 1 + 2 * T["long"]), ("ClipboardText",),
               ("SafeArea", 0), ("Rotate", 3), ("SafeArea", 1), ("SafeArea", 1 + 2 * 0x15),
               ("DeviceProfile", 2), ("Rotate", 4), ("SafeArea", 0), ("HomeHeight",),
               ("Version",), ("StringCopy", T["long"]), ("StringCopy", T["NULL"]),
               ("Gvoice", 3)],
}


def encode(steps):
    out = bytearray()
    for name, *args in steps:
        out.append(STEPS[name])
        out.extend(args)
    return bytes(out)


if __name__ == "__main__":
    folder = HERE / "corpus" / "abi"
    folder.mkdir(parents=True, exist_ok=True)
    for name, steps in SEEDS.items():
        (folder / name).write_bytes(encode(steps))
    print(f"wrote {len(SEEDS)} seeds to {folder}")
