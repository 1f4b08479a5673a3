// The managed channel's catalogue kept in the settings: merged at start and on an account switch, reloaded when
// the platform announces a new one, and loaded again once the platform answers after an attempt failed. A
// failure of any step (token refresh, fetch, the program refusing the save) leaves the settings as they are:
// what the user stored stays visible while the platform is away.

import type { PlatformSession } from "../../bridge/platformRecords";
import type { AppSettings } from "../../bridge/settingsRecords";
import { managedChannelAddress } from "../../platform/managedAddress";
import { errorText } from "../../lib/errorText";
import { DebouncedReload } from "../loops/catalogueReload";
import type { AppRuntime } from "../runtime";
import { mergeManagedCatalogue, type ManagedCatalogue } from "../settings/catalogue";

export const CATALOGUE_FETCH_WARNING = "Unable to load default provider catalog:";
const CATALOGUE_SAVE_WARNING = "Unable to save the default provider catalog:";

interface Fetched {
  catalogue: ManagedCatalogue;
  address: string; // for a managed service added by this merge
}

export class ManagedCatalogueSync {
  // The last attempt for the signed-in account could not reach the catalogue; the next sign of the platform
  // (a refreshed session, the connection back, a heartbeat) tries again.
  private outdated = false;
  private readonly reloads: DebouncedReload;

  constructor(private readonly rt: AppRuntime) {
    this.reloads = new DebouncedReload(() => this.reload());
  }

  // Start-up and account switch: the stored settings with the catalogue merged and saved, or the stored
  // settings unchanged when that fails.
  async mergedInto(stored: AppSettings, userId: string): Promise<AppSettings> {
    const fetched = await this.fetch();
    if (!fetched) return stored;
    const result = await this.save(userId, () => mergeManagedCatalogue(stored, fetched.catalogue, fetched.address));
    return result ?? stored;
  }

  // A reload announced by the platform (waits 250 ms, one run at a time).
  request(): void {
    this.reloads.request();
  }

  retryIfOutdated(): void {
    if (this.outdated) this.reloads.request();
  }

  cancel(): void {
    this.reloads.cancel();
  }

  // Only the managed channel follows announced catalogues; an attempt that failed is made up in either mode,
  // as the start-up merge it stands for runs in either. The merge goes into the settings current when the
  // save's turn comes, never into a copy read before the fetch.
  private async reload(): Promise<void> {
    const userId = this.rt.userId();
    if (!userId || (this.rt.state().settings.providerMode !== "default" && !this.outdated)) return;
    const fetched = await this.fetch();
    if (!fetched) return;
    await this.save(userId, (current) =>
      this.rt.userId() === userId ? mergeManagedCatalogue(current, fetched.catalogue, fetched.address) : null,
    );
  }

  private async fetch(): Promise<Fetched | undefined> {
    try {
      let used: PlatformSession | undefined;
      const catalogue = await this.rt.authenticated((session) => {
        used = session;
        return this.rt.env.platform.fetchManagedCatalogue(session);
      });
      return { catalogue, address: managedChannelAddress(used!) };
    } catch (error) {
      console.warn(CATALOGUE_FETCH_WARNING, errorText(error));
      this.outdated = true;
      return undefined;
    }
  }

  private async save(userId: string, build: (current: AppSettings) => AppSettings | null): Promise<AppSettings | undefined> {
    this.outdated = false;
    try {
      return (await this.rt.saveSettingsInTurn(userId, build))?.saved;
    } catch (error) {
      // A refusal would only repeat: it is reported and not retried.
      console.warn(CATALOGUE_SAVE_WARNING, errorText(error));
      return undefined;
    }
  }
}
