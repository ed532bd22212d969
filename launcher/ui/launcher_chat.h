// The netplay pages' chat panel (shared by the server chat and the room
// chat), the right-click menu on player names (ignore, block, report), the
// "Report Message" dialog and the "Ignored & Blocked" list. Every text from
// the netplay client passes emoji_display and is drawn unformatted.
#pragma once

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

#include <stdint.h>

// How the chat panel reaches one chat: the server chat or the room chat of
// the netplay table.
struct ChatPanelIo {
    void *user_data;
    int (*send)(void *user, const char *text); // nonzero: failed
    int (*count)(void *user);
    int (*get)(void *user, int index, RedavaLauncherCNetplayChatLine *out);
};
ChatPanelIo chat_panel_io_server(const RedavaLauncherCNetplayCallbacks *table);
ChatPanelIo chat_panel_io_lobby(const RedavaLauncherCNetplayCallbacks *table);

struct ReportReason {
    const char *code;  // sent to the server
    const char *label; // shown
};
constexpr int kReportReasonCount = 7;
extern const ReportReason kReasons[kReportReasonCount];

// The chat panel: title, log (auto-scrolled when the last line's serial
// changes), input and Send.
void draw_chat_panel(LauncherModel *model, const LauncherTheme &theme, const ChatPanelIo &io,
                     const char *id, const char *title, const char *empty_text, const char *hint,
                     const char *send_failure_text, char *input, uint32_t *last_serial,
                     uint8_t *refocus);

// Sends the input line (256 bytes) trimmed of spaces at both ends and
// restored from its displayable form: 1 sent and the line cleared; 0 for
// nothing to send or a failure (then `netplay_status` = the failure text and
// the line is kept).
int chat_send(LauncherModel *model, const ChatPanelIo &io, char *input,
              const char *send_failure_text);

// The context menu of the previous item for a player (netplay mode 2 only).
void np_player_menu(LauncherModel *model, const LauncherTheme &theme, const char *account_id,
                    const char *name, const char *message_id);

// The "Ignore Player" item for an account at moderation level `level`.
struct PlayerMenuIgnore {
    bool checked;
    bool enabled;
    const char *tooltip;
};
PlayerMenuIgnore np_ignore_item(int level);

// Sends the report the dialog holds: 1 sent (dialog closed, status set); 0
// when it cannot be sent or the client refused it (the dialog stays with its
// text and `report_error`).
int np_send_report(LauncherModel *model);

// The two modal dialogs, drawn every frame by the page shell.
void draw_netplay_report_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_moderation_list_modal(LauncherModel *model, const LauncherTheme &theme);
