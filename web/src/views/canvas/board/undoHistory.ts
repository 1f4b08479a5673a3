// What the board says after the user's last step was taken back (the steps live in the app's canvas store).
export const UNDONE_NOTICE = { title: "已撤回", message: "画布已恢复到上一步。" };
