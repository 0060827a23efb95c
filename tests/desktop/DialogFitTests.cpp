// Alerts with long titles and long texts on each desktop (run on the bare X server, under a
// window manager and on Wayland): in this process, read from the toolkit's own widgets, since on
// Wayland no other client sees where a window is. The dialog is no wider than the screen window
// and no taller than the monitor, its lines hold at least 20 characters, and its buttons lie
// inside it and answer: a pointer click where the X server shows them, the keyboard on Wayland.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "DesktopSupport.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/runtime/Backend.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/TestApp.h"

namespace {

using namespace desktop_tests;

constexpr int kLineFloor = 20;

template <typename Done>
bool turnUntil(Done done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        talvor::RunLoop::main().runOnce(20ms);
    return done();
}

GtkWindow* mappedDialog() {
    GtkWindow* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
            found = GTK_WINDOW(item->data);
    }
    g_list_free(windows);
    return found;
}

// The characters of each line of a wrapped label but its last.
std::vector<long> fullLineLengths(GtkLabel* label) {
    std::vector<long> lengths;
    PangoLayout* layout = gtk_label_get_layout(label);
    const char* text = pango_layout_get_text(layout);
    for (GSList* line = pango_layout_get_lines_readonly(layout); line != nullptr && line->next;
         line = line->next) {
        const auto* l = static_cast<PangoLayoutLine*>(line->data);
        lengths.push_back(g_utf8_strlen(text + l->start_index, l->length));
    }
    return lengths;
}

struct LongDialog {
    const char* name;
    std::string title, message;
};

class DialogFits : public ::testing::TestWithParam<LongDialog> {};

TEST_P(DialogFits, OnTheMonitorWithLinesOfTwentyCharactersAndButtonsThatAnswer) {
    using namespace talvor;
    talvor::testing::TestApp app;
    std::string whyNot;
    ASSERT_TRUE(Backend::activateDesktop(&whyNot)) << whyNot;
    auto window = std::make_shared<Window>();
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    std::vector<std::string> answers;
    auto alert = AlertController::alertControllerWithTitle_message_preferredStyle(
        GetParam().title, GetParam().message, AlertControllerStyle::Alert);
    for (const char* caption : {"Leave", "Stay"})
        alert->addAction(AlertAction::actionWithTitle_style_handler(
            caption, AlertActionStyle::Default,
            [&answers, caption](AlertAction&) { answers.push_back(caption); }));
    ASSERT_TRUE(root->presentViewController_animated_completion(alert, true));

    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(turnUntil(
        [&] {
            dialog = mappedDialog();
            return dialog != nullptr && gtk_widget_get_allocated_width(GTK_WIDGET(dialog)) > 1;
        },
        5000ms));
    turnUntil([] { return false; }, 200ms);  // the first frames settle its size
    GtkWindow* screen = gtk_window_get_transient_for(dialog);
    ASSERT_NE(screen, nullptr);
    int screenWidth = 0, screenHeight = 0, width = 0, height = 0;
    gtk_window_get_size(screen, &screenWidth, &screenHeight);
    gtk_window_get_size(dialog, &width, &height);
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(dialog));
    GdkMonitor* monitor = gdk_display_get_monitor(display, 0);
    ASSERT_NE(monitor, nullptr);
    GdkRectangle workarea;
    gdk_monitor_get_workarea(monitor, &workarea);
    EXPECT_EQ(screenWidth, 390);
    EXPECT_LE(width, screenWidth) << session();
    EXPECT_LE(height, workarea.height) << session();

    // A title bar drawn by the toolkit (Wayland) shows the title, ellipsized where it must be,
    // with as many characters as the dialog's lines.
    if (GtkWidget* bar = gtk_window_get_titlebar(dialog);
        bar != nullptr && GTK_IS_HEADER_BAR(bar)) {
        GtkWidget* title = gtk_header_bar_get_custom_title(GTK_HEADER_BAR(bar));
        ASSERT_TRUE(title != nullptr && GTK_IS_LABEL(title));
        EXPECT_EQ(gtk_label_get_text(GTK_LABEL(title)), GetParam().title);
        const int chars = gtk_label_get_max_width_chars(GTK_LABEL(title));
        EXPECT_GE(std::min<long>(chars, static_cast<long>(GetParam().title.size())), kLineFloor)
            << chars;
    }

    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    GList* texts = gtk_container_get_children(GTK_CONTAINER(area));
    int wrapped = 0;
    for (GList* item = texts; item != nullptr; item = item->next) {
        if (!GTK_IS_LABEL(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) continue;
        for (long length : fullLineLengths(GTK_LABEL(item->data))) {
            EXPECT_GE(length, kLineFloor) << gtk_label_get_text(GTK_LABEL(item->data));
            ++wrapped;
        }
    }
    g_list_free(texts);
    EXPECT_GT(wrapped, 0) << "the texts are long enough to wrap";

    // Both buttons lie inside the dialog.
    for (int response : {0, 1}) {
        GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
        ASSERT_NE(button, nullptr);
        int x = 0, y = 0;
        ASSERT_TRUE(gtk_widget_translate_coordinates(button, GTK_WIDGET(dialog), 0, 0, &x, &y));
        EXPECT_GE(y, 0);
        EXPECT_LE(y + gtk_widget_get_allocated_height(button),
                  gtk_widget_get_allocated_height(GTK_WIDGET(dialog)));
        EXPECT_GT(gtk_widget_get_allocated_width(button), 0);
    }

    if (onWayland()) {
        // The compositor gives the new dialog the keyboard; its first button has the focus.
        xdotool({"key", "Return"});
        EXPECT_TRUE(turnUntil([&] { return !answers.empty(); }, 5000ms)) << "no answer to Return";
        EXPECT_EQ(answers, std::vector<std::string>{"Leave"});
        return;
    }
    GtkWidget* stay = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 1);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(stay), &x, &y);
    GtkAllocation place;
    gtk_widget_get_allocation(stay, &place);
    clickAt(x + place.x + place.width / 2, y + place.y + place.height / 2);
    EXPECT_TRUE(turnUntil([&] { return !answers.empty(); }, 5000ms)) << "no answer to the click";
    EXPECT_EQ(answers, std::vector<std::string>{"Stay"});
}

const std::string kLongTitle = "Talvor Demo Would Like to Access Your Camera Now";  // 48
const std::string kLongText =
    "Progress in this round is lost when you leave now, and the rewards of the round are not "
    "kept either. See https://example.com/a/very/long/address/without/any/space/in/it/that/is/"
    "wider/than/the/screen for the rules of the season.";

INSTANTIATE_TEST_SUITE_P(LongDialogs, DialogFits,
                         ::testing::Values(LongDialog{"LongTitle", kLongTitle,
                                                      "Take a picture for your avatar."},
                                           LongDialog{"LongTitleAndText", kLongTitle, kLongText},
                                           LongDialog{"TextThatOutgrowsTheMonitor",
                                                      "Rules of the spring season, every one",
                                                      [] {
                                                          std::string text;
                                                          for (int i = 0; i < 60; ++i)
                                                              text += kLongText + " ";
                                                          return text;
                                                      }()}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
