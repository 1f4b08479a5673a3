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
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const generation = useRef(0);
  const costRefreshAsked = useRef(false);

  const load = useCallback(async () => {
    const ticket = ++generation.current;
    if (!accountId) {
      setWorks([]);
      setError("");
      return;
    }
    setLoading(true);
    try {
      const listed = await listImageWorks();
      if (ticket !== generation.current) return;
      setWorks(listed);
      setError("");
      if (!costRefreshAsked.current && wantsCostRefresh(listed)) {
        costRefreshAsked.current = true;
        // A refresh that fails leaves the figures as they were.
        const changed = await refreshImageWorkCosts().catch(() => false);
        if (changed && ticket === generation.current) void load();
      }
    } catch (failure) {
      if (ticket === generation.current) setError(errorText(failure));
    } finally {
      if (ticket === generation.current) setLoading(false);
    }
  }, [accountId]);

  const reload = useCallback(
    (fresh = false) => {
      if (fresh) costRefreshAsked.current = false;
      void load();
    },
    [load],
  );

  useEffect(() => {
    costRefreshAsked.current = false;
    void load();
  }, [load]);

  useEffect(() => {
    let stop: (() => void) | undefined;
    let ended = false;
    onImageLibraryChanged((changedAccount) => {
      if (changedAccount === accountId) void load();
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
