// The program's commands that the page calls, and the checks that belong to every call of them.

import { trimText } from "../lib/text";
import { invoke, isDesktop } from "./ipc";

export const PAGE_COMMANDS = [
  "get_platform_device_id",
  "save_platform_session",
  "load_platform_session",
  "load_remembered_platform_login",
  "save_remembered_platform_login",
  "bootstrap_app",
  "save_settings",
  "store_service_secret",
  "service_secret_statuses",
  "remove_service_secret",
  "test_seedance_connection",
  "test_open_ai_connection",
  "test_image_ai_connection",
  "discover_service_models",
  "query_wallet_balances",
  "refresh_video_task_costs",
  "refresh_image_work_costs",
  "list_image_works",
  "favorite_image_work",
  "delete_image_work",
  "process_reference_image",
  "generate_canvas_image",
  "generate_storyboard_images",
  "run_detail_page_agent",
  "load_canvas_projects",
  "save_canvas_project",
  "delete_canvas_project",
  "export_canvas_projects",
  "import_canvas_projects",
  "load_video_edit_projects",
  "save_video_edit_project",
  "delete_video_edit_project",
  "video_edit_default_export_path",
  "save_media_template",
  "delete_media_template",
  "inspect_media",
  "read_prompt_documents",
  "ensure_video_preview",
  "save_video_reverse_frame",
  "save_canvas_composite_image",
  "transcribe_video_dialogue",
  "analyze_video_reverse_frame",
  "analyze_image_reverse",
  "rewrite_video_reverse_script",
  "import_clipboard_images",
  "inspect_library_import",
  "import_library_records",
  "submit_video",
  "query_video_task",
  "sync_offline_video_results",
  "update_task",
  "delete_task",
  "save_template",
  "delete_template",
  "optimize_prompt",
  "download_task_copy",
  "copy_media_reference",
  "download_media_references_archive",
] as const;

export type PageCommand = (typeof PAGE_COMMANDS)[number];

// Calls one command; a rejection reaches the caller unchanged (the program's text as a bare string).
export function call<T>(command: PageCommand, args?: Record<string, unknown>): Promise<T> {
  return invoke<T>(command, args);
}

// Nothing the caller left undefined is sent, so the program sees those arguments as absent.
export function definedMembers(args: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(args).filter(([, value]) => value !== undefined));
}

export const SESSION_EXPIRED_MESSAGE = "登录状态已失效，请重新登录。";

// The `expectedAccountId` of an account-scoped command: the signed-in user's id, trimmed. Without one the
// call is refused before it reaches the program.
export function expectedAccountId(userId: string | null | undefined): string {
  const id = trimText(userId ?? "");
  if (!id) throw new Error(SESSION_EXPIRED_MESSAGE);
  return id;
}

// Operations that only make sense inside the program refuse in a plain browser with their own message.
export function requireDesktop(message: string): void {
  if (!isDesktop()) throw new Error(message);
}
