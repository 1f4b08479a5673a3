// The account's image works as the library shows them: read on entering, on an account change and after each
// favourite or delete; read again when the program says this account's library changed; and one cost refresh
// per fresh start when a remote work still lacks the provider's figure.

import { useCallback, useEffect, useRef, useState } from "react";
import { onImageLibraryChanged } from "../../bridge/commands/events";
import { listImageWorks, refreshImageWorkCosts } from "../../bridge/commands/images";
import type { ImageWork } from "../../bridge/workRecords";
import { errorText } from "../../lib/errorText";
import { wantsCostRefresh } from "./libraryView";

export interface ImageWorksState {
  works: ImageWork[];
  loading: boolean;
  error: string;
  // Reads the list again; `fresh` lets the next list ask for a cost refresh once more.
  reload(fresh?: boolean): void;
  setWorks(update: (works: ImageWork[]) => ImageWork[]): void;
}

export function useImageWorks(accountId: string): ImageWorksState {
  const [works, setWorks] = useState<ImageWork[]>([]);
  const [loading, setLoading] = useState(Boolean(accountId));
  const [error, setError] = useState("");
  // Another account shows nothing of the last one while its own list is read.
  const [shownAccount, setShownAccount] = useState(accountId);
  if (shownAccount !== accountId) {
    setShownAccount(accountId);
    setWorks([]);
    setError("");
    setLoading(Boolean(accountId));
  }
  const generation = useRef(0);
  const costRefreshAsked = useRef(false);

  // Whoever starts a read shows it as loading; this only answers it.
  const load = useCallback(() => {
    const ticket = ++generation.current;
    if (!accountId) return;
    const current = () => ticket === generation.current;
    const show = (listed: ImageWork[]) => {
      if (!current()) return;
      setWorks(listed);
      setError("");
    };
    listImageWorks()
      .then(async (listed) => {
        show(listed);
        if (!current() || costRefreshAsked.current || !wantsCostRefresh(listed)) return;
        costRefreshAsked.current = true;
        // A refresh that fails leaves the figures as they were.
        if (await refreshImageWorkCosts().catch(() => false)) show(await listImageWorks());
      })
      .catch((failure) => {
        if (current()) setError(errorText(failure));
      })
      .finally(() => {
        if (current()) setLoading(false);
      });
  }, [accountId]);

  const reload = useCallback(
    (fresh = false) => {
      if (fresh) costRefreshAsked.current = false;
      setLoading(Boolean(accountId));
      load();
    },
    [accountId, load],
  );

  useEffect(() => {
    costRefreshAsked.current = false;
    load();
  }, [load]);

  useEffect(() => {
    let stop: (() => void) | undefined;
    let ended = false;
    onImageLibraryChanged((changedAccount) => {
      if (changedAccount !== accountId) return;
      setLoading(true);
      load();
    })
      .then((unlisten) => (ended ? unlisten() : (stop = unlisten)))
      .catch(() => undefined);
    return () => {
      ended = true;
      stop?.();
    };
  }, [accountId, load]);

  return { works, loading, error, reload, setWorks };
}
