// Chat panel, player menu and moderation dialogs: see launcher_chat.h.
#include "launcher/ui/launcher_chat.h"

#include "launcher/launcher_i18n.h"
#include "launcher/redava_moderation.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_emoji_text.h"
#include "launcher/ui/launcher_lobby_snapshot.h"
#include "launcher/ui/launcher_widgets.h"

#include <algorithm>
#include <imgui.h>
#include <stdio.h>
#include <string.h>
#include <string>

// Indexed by `model->report_reason`: `code` goes to the server's report_messages callback and
// `label` fills the dialog's combo. Index 0 is the reason a new report starts with and the one any
// out-of-range reason falls back to.
const ReportReason kReasons[kReportReasonCount] = {
    {"harassment", "Harassment"},
    {"hate_speech", "Hate speech"},
    {"threats", "Threats"},
    {"sexual_content", "Sexual content"},
    {"spam", "Spam"},
    {"cheating_claim", "Cheating claim"},
    {"other", "Something else"},
};

namespace {

// An outside text in its displayable form (`size` bytes).
template <size_t N>
void shown_text(const LauncherTheme &theme, int index, const char *text) {
    char shown[N];
    emoji_display(text, shown, sizeof(shown));
    // A negative index means no theme colour: the text is drawn unformatted in the default style.
    // Chat bodies and dialog names use -1.
    if (index >= 0)
        text_colored(theme, index, shown);
    else
        ImGui::TextUnformatted(shown);
}

// Reporting is offered only when netplay is enabled, the callback table exists and it has
// report_messages. The menu item, the dialog's Send button and np_send_report all check this.
bool table_reports(const LauncherModel *model) {
    return model->netplay_enabled && model->netplay_callbacks &&
           model->netplay_callbacks->report_messages;
}

// Opens the popup when `open` is set and it is not already open. It is centred on its first frame
// and is 520 wide, with height 0 so ImGui fits it to its content. Returns true only while the
// modal is begun and still wanted, and the caller must then call EndPopup.
bool modal_open(const char *title, uint8_t open) {
    if (open && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(520.0f, 0.0f));
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_NoSavedSettings)) return false;
    // The flag was cleared elsewhere (for example by np_send_report after a report is sent) while
    // the popup still shows. It is closed and ended here, so the caller draws nothing this frame.
    if (!open) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

} // namespace

// A null table gives an all-null ChatPanelIo. draw_chat_panel then shows its empty text, and
// chat_send reports the failure text because there is no send.
ChatPanelIo chat_panel_io_server(const RedavaLauncherCNetplayCallbacks *table) {
    if (!table) return {};
    return {table->user_data, table->server_chat_send, table->server_chat_count,
            table->server_chat_get};
}

// The same selection as the server chat, but with the room's three callbacks.
ChatPanelIo chat_panel_io_lobby(const RedavaLauncherCNetplayCallbacks *table) {
    if (!table) return {};
    return {table->user_data, table->lobby_chat_send, table->lobby_chat_count,
            table->lobby_chat_get};
}

int chat_send(LauncherModel *model, const ChatPanelIo &io, char *input,
              const char *send_failure_text) {
    // The input buffer must be at least 256 bytes. This matches the 256 passed to
    // InputTextWithHint, and the line is terminated here even if the caller's text was not.
    input[255] = '\0';
    // Only spaces are trimmed, not tabs. For example, "  hi  " becomes "hi" with length 2. An
    // all-space line returns 0 and leaves `netplay_status` untouched.
    const char *start = input;
    while (*start == ' ') start++;
    size_t length = strlen(start);
    while (length > 0 && start[length - 1] == ' ') length--;
    if (length == 0) return 0;
    const std::string trimmed(start, length);
    char restored[kEmojiRestoreBytes];
    // The trimmed line is turned back from its displayable form into the text the server expects,
    // in a buffer of kEmojiRestoreBytes.
    emoji_restore(trimmed.c_str(), restored);
    // send returns 0 on success. Only then is the line cleared, so a failed line stays in the
    // field to be sent again.
    if (io.send && io.send(io.user_data, restored) == 0) {
        input[0] = '\0';
        return 1;
    }
    // A null failure text leaves the status empty rather than unchanged.
    snprintf(model->netplay_status, sizeof(model->netplay_status), "%s",
             send_failure_text ? send_failure_text : "");
    return 0;
}

void draw_chat_panel(LauncherModel *model, const LauncherTheme &theme, const ChatPanelIo &io,
                     const char *id, const char *title, const char *empty_text, const char *hint,
                     const char *send_failure_text, char *input, uint32_t *last_serial,
                     uint8_t *refocus) {
    // Both chats can share one page, so everything below is scoped under `id` to keep
    // "##chat_log", "##chat_edit" and Send distinct.
    ImGui::PushID(id);
    text_colored(theme, LAUNCHER_THEME_ACCENT, title);
    const int count = io.count ? io.count(io.user_data) : 0;
    // The log takes the height left after one input row and a 10-unit gap, and never less than 80.
    // For example, 300 available with a 30-high frame gives a 260-high log.
    const float log_height =
        std::max(80.0f, ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeight() - 10.0f);
    ImGui::BeginChild("##chat_log", ImVec2(0.0f, log_height), true);
    ImGui::PushTextWrapPos(0.0f);
    // Ends as the serial of the last line that could be fetched, or 0 when there is none.
    uint32_t serial = 0;
    if (count <= 0) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, empty_text);
    } else {
        for (int i = 0; i < count; i++) {
            RedavaLauncherCNetplayChatLine line;
            // Zeroed before the call, so fields the callback does not write read as zero or empty.
            // A line the callback cannot fetch is skipped.
            memset(&line, 0, sizeof(line));
            if (!io.get || !io.get(io.user_data, i, &line)) continue;
            np_terminate_texts(&line);
            serial = line.serial;
            ImGui::PushID(i);
            // System notices are drawn muted, with no name and no menu. Other lines are dropped
            // entirely when their sender's account is ignored, unless the line is the local
            // player's own.
            if (line.system_notice) {
                shown_text<640>(theme, LAUNCHER_THEME_MUTED_TEXT, line.text);
            } else if (line.from_local || !redava_moderation_is_ignored(line.sender_account)) {
                const char *name = line.sender[0] ? line.sender : "?";
                shown_text<128>(
                    theme, line.from_local ? LAUNCHER_THEME_SUCCESS : LAUNCHER_THEME_STRONG_ACCENT,
                    name);
                // BeginPopupContextItem attaches to the last item, so the menu belongs to the name
                // just drawn. The player's own lines get no menu.
                if (!line.from_local)
                    np_player_menu(model, theme, line.sender_account, line.sender, line.message_id);
                ImGui::SameLine(0.0f, 6.0f);
                shown_text<640>(theme, -1, line.text);
            }
            ImGui::PopID();
        }
    }
    // The log scrolls to the bottom only when the last line's serial changes. Between new lines
    // the player can scroll back freely.
    if (serial != *last_serial) {
        ImGui::SetScrollHereY(1.0f);
        *last_serial = serial;
    }
    ImGui::PopTextWrapPos();
    ImGui::EndChild();

    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 80.0f);
    // Set after Enter so that the field takes keyboard focus again on the next frame, ready for
    // another line. It is consumed at once.
    if (*refocus) {
        ImGui::SetKeyboardFocusHere();
        *refocus = 0;
    }
    // The capacity of 256 matches the terminator chat_send writes at index 255.
    // emoji_input_callback runs on each edit.
    const bool entered = ImGui::InputTextWithHint(
        "##chat_edit", hint, input, 256,
        ImGuiInputTextFlags_EnterReturnsTrue | kUiInputTextFlagsCallbackEdit, emoji_input_callback);
    if (entered) *refocus = 1;
    ImGui::SameLine(0.0f, 8.0f);
    const bool pressed = ImGui::Button(launcher_i18n_text("Send"), ImVec2(72.0f, 0.0f));
    // Enter and Send go through the same path. The result is not needed here because a failure is
    // already written to `netplay_status`.
    if (entered || pressed) chat_send(model, io, input, send_failure_text);
    ImGui::PopID();
}

// none: unchecked and enabled. Ignored: checked and enabled, so clicking clears it. Blocked:
// checked but disabled, with the tooltip explaining that blocking already hides chat.
PlayerMenuIgnore np_ignore_item(int level) {
    return {level != kModerationNone, level != kModerationBlocked,
            level == kModerationBlocked ? "Already blocked, which includes this"
                                        : "Hide their chat. They can still be in your lobby."};
}

void np_player_menu(LauncherModel *model, const LauncherTheme &theme, const char *account_id,
                    const char *name, const char *message_id) {
    // The menu exists only in netplay mode 2. In any other mode no popup is begun, so nothing
    // needs ending.
    if (model->netplay_mode != 2) return;
    if (!ImGui::BeginPopupContextItem("##player_menu", ImGuiPopupFlags_MouseButtonRight)) return;
    const char *shown_name = name && name[0] ? name : "Player";
    shown_text<96>(theme, LAUNCHER_THEME_MUTED_TEXT, shown_name);
    ImGui::Separator();
    // Without an account id there is nothing to moderate. The popup shows only the explanation,
    // with no Report or Moderation list items.
    if (!account_id || !account_id[0]) {
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Signed-out players cannot be ignored:");
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "there is no account to remember.");
        ImGui::EndPopup();
        return;
    }
    const int level = redava_moderation_level(account_id);
    const PlayerMenuIgnore ignore = np_ignore_item(level);
    // Flips between none and ignored. The item is disabled for blocked players, so a blocked
    // player is never changed here.
    if (ImGui::MenuItem("Ignore Player", nullptr, ignore.checked, ignore.enabled))
        redava_moderation_set(account_id, name,
                              level == kModerationNone ? kModerationIgnored : kModerationNone);
    // AllowWhenDisabled lets the blocked player's disabled item still show its explaining tooltip.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", ignore.tooltip);
    // Toggles blocked off, or sets it from either none or ignored. An ignored player therefore
    // goes straight to blocked.
    if (ImGui::MenuItem("Block Player", nullptr, level == kModerationBlocked))
        redava_moderation_set(account_id, name,
                              level == kModerationBlocked ? kModerationNone : kModerationBlocked);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Hide their chat, hide them from the lists, and ask the matchmaker not "
                          "to pair you.");
    // Reporting needs both the reports callback and a message id. Lines without an id, and callers
    // that pass none, get no Report item.
    if (table_reports(model) && message_id && message_id[0]) {
        ImGui::Separator();
        if (ImGui::MenuItem("Report Message...")) {
            // Fills the dialog's record and clears the previous note, error and reason.
            // `report_open` makes draw_netplay_report_modal open the popup on its next call.
            snprintf(model->report_message_id, sizeof(model->report_message_id), "%s", message_id);
            snprintf(model->report_player, sizeof(model->report_player), "%s", shown_name);
            model->report_note[0] = '\0';
            model->report_error[0] = '\0';
            model->report_reason = 0;
            model->report_open = 1;
        }
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Send this line to the server's moderation queue. The server "
                              "records what IT relayed, not text from here.");
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Moderation list...")) model->moderation_list_open = 1;
    ImGui::EndPopup();
}

int np_send_report(LauncherModel *model) {
    // Returns 0 without setting `report_error` when reporting is unavailable or no message is
    // chosen.
    if (!table_reports(model) || !model->report_message_id[0]) return 0;
    // An out-of-range reason is reset to the first one before its code is looked up.
    if (model->report_reason < 0 || model->report_reason >= kReportReasonCount)
        model->report_reason = 0;
    const RedavaLauncherCNetplayCallbacks *table = model->netplay_callbacks;
    // Exactly one message id is sent per report.
    const char *ids[1] = {model->report_message_id};
    // A nonzero answer is a refusal. The dialog stays open with its reason and note, plus the
    // error text.
    if (table->report_messages(table->user_data, ids, 1, kReasons[model->report_reason].code,
                               model->report_note) != 0) {
        snprintf(model->report_error, sizeof(model->report_error), "%s",
                 "Could not send the report. Are you still connected?");
        return 0;
    }
    // Clearing the flag also lets modal_open close the popup on a later frame. The dialog's own
    // Send path closes it at once.
    model->report_open = 0;
    snprintf(model->netplay_status, sizeof(model->netplay_status), "%s",
             "Report sent to the moderation queue.");
    return 1;
}

void draw_netplay_report_modal(LauncherModel *model, const LauncherTheme &theme) {
    // Everything below runs only while the modal is begun. The EndPopup at the end pairs with it.
    if (!modal_open("Report Message", model->report_open)) return;
    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Reporting a message from");
    shown_text<96>(theme, -1, model->report_player);
    // The same clamp as np_send_report, needed here because the combo preview indexes kReasons
    // directly.
    if (model->report_reason < 0 || model->report_reason >= kReportReasonCount)
        model->report_reason = 0;
    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Reason");
    ImGui::SetNextItemWidth(260.0f);
    if (ImGui::BeginCombo("##report_reason", kReasons[model->report_reason].label)) {
        for (int i = 0; i < kReportReasonCount; i++)
            if (combo_entry(kReasons[i].label, i == model->report_reason)) model->report_reason = i;
        ImGui::EndCombo();
    }
    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Anything to add (optional)");
    ImGui::SetNextItemWidth(460.0f);
    ImGui::InputTextWithHint("##report_note", "What happened, in a sentence", model->report_note,
                             sizeof(model->report_note));
    text_wrapped_colored(theme, LAUNCHER_THEME_MUTED_TEXT,
                         "The server already has the message and records its own copy, along "
                         "with a little of the conversation around it. Nothing is sent from "
                         "here except the reason and your note.",
                         ImGui::GetCursorPosX() + 460.0f);
    if (model->report_error[0]) text_colored(theme, LAUNCHER_THEME_WARNING, model->report_error);
    // Cancel clears the flag and closes the popup. The report fields stay, but the next "Report
    // Message..." overwrites them.
    if (dialog_cancel_button("Cancel", ImVec2(120.0f, 0.0f))) {
        model->report_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // The button is disabled while reporting is unavailable or no message is set.
    const bool can_send = table_reports(model) && model->report_message_id[0];
    ImGui::BeginDisabled(!can_send);
    // The popup closes only when the report was sent. On a refusal it stays, showing
    // `report_error`.
    if (ImGui::Button("Send Report", ImVec2(150.0f, 0.0f)) && np_send_report(model))
        ImGui::CloseCurrentPopup();
    ImGui::EndDisabled();
    ImGui::EndPopup();
}

void draw_moderation_list_modal(LauncherModel *model, const LauncherTheme &theme) {
    if (!modal_open("Ignored & Blocked", model->moderation_list_open)) return;
    // The list is read from the moderation store each frame, so a change from the player menu
    // shows at once.
    if (redava_moderation_count() < 1) {
        ImGui::TextUnformatted("Nobody is ignored or blocked.");
        text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Right-click a player's name to add one.");
    } else {
        text_wrapped_colored(theme, LAUNCHER_THEME_MUTED_TEXT,
                             "Names are only labels -- the list follows the account, so renaming "
                             "does not escape it.");
        if (ImGui::BeginTable("##mod_list", 3)) {
            ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed, 90.0f);
            ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90.0f);
            ImGui::TableHeadersRow();
            for (int i = 0; i < redava_moderation_count(); i++) {
                char id[kModerationIdSize], label[kModerationLabelSize];
                int level = 0;
                // Entries that cannot be read are skipped without a row.
                if (!redava_moderation_get(i, id, sizeof(id), label, sizeof(label), &level))
                    continue;
                ImGui::PushID(i);
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                shown_text<96>(theme, -1, label[0] ? label : "(unknown)");
                ImGui::TableNextColumn();
                if (level == kModerationBlocked)
                    text_colored(theme, LAUNCHER_THEME_WARNING, "Blocked");
                else
                    text_colored(theme, LAUNCHER_THEME_MUTED_TEXT, "Ignored");
                ImGui::TableNextColumn();
                const bool removed = ImGui::Button("Remove", ImVec2(84.0f, 0.0f));
                // The row's ID is popped before acting on the click, so the push and pop stay
                // paired even when the loop breaks.
                ImGui::PopID();
                // Removing changes the list under the loop index, so the loop stops and the
                // remaining rows are drawn from the new list on the next frame. EndTable still
                // runs.
                if (removed) {
                    redava_moderation_set(id, label, kModerationNone);
                    break;
                }
            }
            ImGui::EndTable();
        }
    }
    // Closing clears `moderation_list_open`, so modal_open does not reopen the dialog on the next
    // frame.
    if (dialog_cancel_button("Close", ImVec2(120.0f, 0.0f))) {
        model->moderation_list_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
