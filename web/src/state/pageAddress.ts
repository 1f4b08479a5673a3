// The page the user is on travels in the address's fragment, so that when the page process ends unexpectedly the
// program can load the page again where the user was; it then adds the mark below to the query, and the page says
// what happened.

export const RECOVERED_MARK = "recovered";
export const PAGE_RECOVERED_TITLE = "页面已重新载入";
export const PAGE_RECOVERED_MESSAGE = "页面进程意外结束，已重新载入并回到刚才的页面；未保存的输入可能需要重新填写。";

// The pages an address may name; anything else starts on the create page as usual.
const PAGES = new Set(["create", "canvas", "layerEditor", "editor", "tasks", "library", "templates", "settings"]);

export function pageInAddress(hash: string): string | null {
  const page = hash.replace(/^#/, "");
  return PAGES.has(page) ? page : null;
}

export function recoveredAfterCrash(search: string): boolean {
  return new URLSearchParams(search).has(RECOVERED_MARK);
}

// The address that names `page`, without the mark (a later reload is a new start, not a recovery).
export function addressOfPage(pathname: string, page: string): string {
  return `${pathname}#${page}`;
}
